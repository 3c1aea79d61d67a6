// ZIP archives: reading and writing, independent of what the archive holds.
namespace vlm {}
