// Page cleaning throughput against the HTML parser alone on the same page, in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <gumbo.h>

#include "commands/webview/html/compress_html.hpp"
#include "html_page.hpp"

using Clock = std::chrono::steady_clock;

template <class F>
double median_seconds(int runs, F f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int main() {
  std::string page = make_bench_page(5 << 20);
  double mb = page.size() / 1e6;
  std::size_t out_size = 0;
  // The parser with the same options the cleaning uses (parse errors not recorded).
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  double parse = median_seconds(5, [&] {
    GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  });
  double compress = median_seconds(5, [&] { out_size = orvelle::commands::webview::html::compress_html(page)->size(); });
  std::printf("%-46s %10s %10s %8s\n", "compress_html (5 MB page)", "ours", "parse", "ratio");
  std::printf("%-46s %7.1f MB/s %6.1f MB/s %8.2f  (goal >= 0.40)\n", "throughput", mb / compress, mb / parse, parse / compress);
  std::printf("%-46s %10zu %10zu %7.1f%%\n", "size: bytes out of bytes in", out_size, page.size(),
              100.0 * (1.0 - double(out_size) / double(page.size())));
}
