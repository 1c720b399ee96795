// One update download and signature check as the updater does them, timed:
//   bench_update URL SIZE PUBLIC_KEY_FILE SIGNATURE_FILE OUTPUT_FILE   -> milliseconds on stdout
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/update/download.hpp"
#include "lib/update/minisign.hpp"

namespace {
// Reads in binary so no byte is translated. A file that cannot be opened yields an empty string,
// left for the parsers to judge.
std::string read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: bench_update URL SIZE PUBLIC_KEY_FILE SIGNATURE_FILE OUTPUT_FILE\n");
    return 2;
  }
  using namespace orvelle::update;
  auto key = parse_public_key(read(argv[3]));
  auto sig = parse_signature(read(argv[4]));
  if (!key || !sig) return 1;
  // An output file from an earlier run is deleted before the clock starts.
  std::filesystem::remove(argv[5]);
  auto start = std::chrono::steady_clock::now();
  StreamVerifier verifier(*key, *sig);
  DownloadProgress progress;
  // The verifier takes in the bytes as they arrive, during the download; it is captured by
  // reference and so must outlive the call below.
  progress.bytes = [&verifier](const char* data, std::size_t n) { verifier.update(data, n); };
  auto got = download_file(argv[1], argv[5], std::stoull(argv[2]), true, progress);
  if (!got) {
    std::fprintf(stderr, "%s\n", got.error().c_str());
    return 1;
  }
  // Called only after a successful download, once the bytes have been passed on. The printed time
  // includes this step but not parsing the key and signature.
  auto verified = verifier.finish(argv[5]);
  if (!verified) {
    std::fprintf(stderr, "%s\n", verified.error().c_str());
    return 1;
  }
  std::printf("%.1f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}
