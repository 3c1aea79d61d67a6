// Excel workbooks of the project registers.
namespace vlm {}
