// The example project generator.
namespace vlm {}
