// The driver that the normal build links with each fuzzing target instead of libFuzzer:
// it runs the target once on every file of the folders (or on the files) given, so that a
// target that no longer builds, or that fails on one of its seeds, fails the test run.
// Usage: <target>_semi <folder or file>...
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> file;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) file.push_back(e.path());
    } else {
      file.push_back(p);
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "no seeds to run\n");
    return 1;
  }
  for (const auto& p : file) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      return 1;
    }
    const std::string byte((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(byte.data()), byte.size());
  }
  std::printf("%zu seeds run\n", file.size());
  return 0;
}
