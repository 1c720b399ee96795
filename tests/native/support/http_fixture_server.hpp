#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed pages by path, one connection at a time per thread.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace orvelle::testing {

struct FixtureResponse {
  int status = 200;  // 0: the request is never answered
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  std::map<std::string, std::string> headers;
};

class HttpFixtureServer {
 public:
  // Port 0 picks a free port.
  explicit HttpFixtureServer(int port = 0);
  ~HttpFixtureServer();

  void route(const std::string& path, FixtureResponse response);
  int port() const { return port_; }
  std::string url(const std::string& path) const;
  int requests() const { return requests_; }
  // The raw text of the last request (request line and headers).
  std::string last_request() const;

 private:
  void serve();
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::atomic<int> requests_ = 0;
  std::atomic<int> active_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, FixtureResponse> routes_;
  std::string last_request_;
  std::thread thread_;
};

}  // namespace orvelle::testing
