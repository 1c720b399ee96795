/*
 * Serves canned responses on the loopback interface for tests. One thread polls and accepts, and
 * hands each connection to a detached thread that reads a single request head, looks its path up
 * in the routes, answers and closes. The routes and the last request text are shared under the
 * mutex; the stop flag and both counters are atomic. Connection threads use the server object, so
 * the destructor raises the stop flag, joins the accepting thread and then waits for the active
 * count to reach zero.
 */
#include "support/http_fixture_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace orvelle::testing {

HttpFixtureServer::HttpFixtureServer(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  // With port 0 the kernel chooses the port at bind, so the real number is read back here, before
  // the serving thread starts.
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpFixtureServer::~HttpFixtureServer() {
  stop_ = true;
  ::shutdown(fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  while (active_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // connection threads
  ::close(fd_);
}

void HttpFixtureServer::route(const std::string& path, FixtureResponse response) {
  std::lock_guard lock(mutex_);
  // Routing a path again replaces its response. Handlers copy the response under the same lock, so
  // routes may change while requests are being served.
  routes_[path] = std::move(response);
}

std::string HttpFixtureServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string HttpFixtureServer::last_request() const {
  std::lock_guard lock(mutex_);
  return last_request_;
}

void HttpFixtureServer::serve() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 100 ms timeout bounds how long the loop goes without looking at stop_.
    if (::poll(&p, 1, 100) <= 0) continue;
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Counted before the thread starts: after the join, the destructor cannot miss a connection
    // that was just accepted.
    ++active_;
    std::thread([this, client] {
      // Lowers the count on whichever return path the thread takes.
      struct Done {
        std::atomic<int>& n;
        ~Done() { --n; }
      } done{active_};
      std::string request;
      char buf[8192];
      // A browser may open a connection ahead of need and never send on it; such a connection must not
      // keep the server from stopping.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd c{client, POLLIN, 0};
        if (::poll(&c, 1, 100) == 0) {
          if (stop_) break;
          continue;
        }
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      if (request.empty()) {
        ::close(client);
        return;
      }
      ++requests_;
      auto sp1 = request.find(' ');
      auto sp2 = request.find(' ', sp1 + 1);
      // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so this takes six characters from 4,
      // "/a?x=1", and the next line cuts it to "/a".
      std::string path = sp1 == std::string::npos ? "/" : request.substr(sp1 + 1, sp2 - sp1 - 1);
      path = path.substr(0, path.find('?'));
      FixtureResponse response{404, "text/plain", "not found", {}};
      {
        std::lock_guard lock(mutex_);
        last_request_ = request.substr(0, request.find("\r\n\r\n"));
        if (auto it = routes_.find(path); it != routes_.end()) response = it->second;
      }
      if (response.status == 0) {  // a page that never answers
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(client);
        return;
      }
      std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Fixture\r\nContent-Type: " +
                         response.content_type + "\r\nContent-Length: " + std::to_string(response.body.size()) +
                         "\r\nConnection: close\r\n";
      for (const auto& [k, v] : response.headers) head += k + ": " + v + "\r\n";
      head += "\r\n";
      std::string out = head + response.body;
      size_t sent = 0;
      // A send may take only part of the data. MSG_NOSIGNAL turns a client that has gone away into
      // an error return instead of SIGPIPE.
      while (sent < out.size()) {
        ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::close(client);
    }).detach();
  }
}

}  // namespace orvelle::testing
