// Import of the export archives of the sibling web product into a new project file.
namespace vlm {}
