/*
 * Runs one HTTP GET through libcurl and hands the body piece by piece to a writer: a string for
 * fetch_text, a file for download_file. Both fill a Sink and pass it to get, which registers
 * on_data; curl calls that while curl_easy_perform runs. The Sink carries the byte allowance in
 * and the reason for a refusal out, so its owner can still read both after get returns.
 */
#include "lib/update/download.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace orvelle::update {
namespace {

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct Sink {
  std::size_t limit = 0;
  bool too_long = false;
  bool started = false;
  std::function<bool(const char*, std::size_t)> write;
  // Valid just while get runs: the handle is freed when get returns, though the Sink lives on in
  // the caller.
  CURL* curl = nullptr;
  const DownloadProgress* progress = nullptr;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (sink->progress && !sink->started) {
    sink->started = true;
    // curl reports -1 when the length is unknown; the callback then receives an empty optional.
    curl_off_t length = -1;
    curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (sink->progress->started)
      sink->progress->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
  // Tested before writing, so no byte beyond the allowance reaches the writer. With a limit of 10,
  // pieces of 6 and 4 leave 4 and then 0, and one more byte sets too_long.
  if (n > sink->limit) {
    sink->too_long = true;
    return 0;  // stops the transfer
  }
  sink->limit -= n;
  // A return other than n makes curl abort with a write error. The progress callbacks below hear
  // of a piece only once it has been written.
  if (!sink->write(data, n)) return 0;
  if (sink->progress && sink->progress->bytes) sink->progress->bytes(data, n);
  if (sink->progress && sink->progress->chunk) sink->progress->chunk(n);
  return n;
}

// One GET; the status and transport failures become error texts.
Status get(const std::string& url, bool allow_http, Sink& sink, const char* what) {
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return fail("the HTTP client failed to start");
  sink.curl = curl.get();
  const char* protocols = allow_http ? "http,https" : "https";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects keep to the same protocols, so without allow_http an https address cannot lead to a
  // plain http one.
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for its timeouts; they would affect the whole process, other
  // threads included.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 15L);
  // A stalled transfer ends: under 1 byte/s for 60 s.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  CURLcode code = curl_easy_perform(curl.get());
  // Looked at before `code`, since a refusal in on_data arrives here as a plain write error.
  if (sink.too_long) return fail(std::string(what) + " is longer than announced");
  if (code != CURLE_OK) return fail(std::string(what) + " could not be fetched: " + curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // The body of an answer such as 404 has already gone through the sink by now; the call still
  // fails.
  if (status != 200) return fail(std::string(what) + " could not be fetched: the server answered " + std::to_string(status));
  return ok_status();
}

}  // namespace

Result<std::string> fetch_text(const std::string& url, std::size_t max_bytes, bool allow_http) {
  std::string body;
  Sink sink;
  sink.limit = max_bytes;
  sink.write = [&body](const char* data, std::size_t n) {
    body.append(data, n);
    return true;
  };
  if (auto got = get(url, allow_http, sink, "the update manifest"); !got) {
    if (sink.too_long) return fail("the update manifest is larger than 1 MB");
    return fail(got.error());
  }
  return body;
}

Status download_file(const std::string& url, const std::filesystem::path& file, std::uint64_t size, bool allow_http,
                     const DownloadProgress& progress) {
  // The "x" makes the open fail when the file exists, so nothing is overwritten. After a later
  // failure the partial file stays on disk, closed.
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.c_str(), "wbx"), &std::fclose);
  if (!out) return fail("cannot create the update's download file");
  Sink sink;
  sink.limit = size;
  sink.progress = &progress;
  sink.write = [&out](const char* data, std::size_t n) { return std::fwrite(data, 1, n, out.get()) == n; };
  auto got = get(url, allow_http, sink, "the update");
  if (!got) return got;
  // What is left of the limit is what is missing: 100 announced and 70 received leave 30. An
  // excess has already failed in get.
  if (sink.limit != 0) return fail("the update download was cut short");
  // No fsync: the download is read back from the page cache by the install, and a download lost to a
  // power cut is simply fetched again.
  if (std::fflush(out.get()) != 0) return fail("cannot write the update's download file");
  return ok_status();
}

}  // namespace orvelle::update
