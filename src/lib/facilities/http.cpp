// The HTTP client the UI uses for the application's own service: start, send, read body, cancel.
// Every address, redirects included, must be inside the scope; the body streams as it arrives.
#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <map>
#include <thread>

#include <asio/experimental/concurrent_channel.hpp>

#include "lib/facilities/facilities.hpp"
#include "lib/shell/scope.hpp"

namespace orvelle::facilities {
namespace {

using command::Args;
using command::json;
using command::Reply;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Rung by the transfer's thread on every change of its response; a waiting read or send sleeps on it
// without holding a thread, so any number of requests may wait at once.
using Bell = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;

// One request and its response, shared by the UI operations and the thread that runs perform. The
// request fields are filled in before the transfer enters the table and only read afterwards, so
// they need no lock.
struct Transfer {
  explicit Transfer(asio::any_io_executor executor) : bell(std::move(executor), 1) {}
  void ring() { bell.try_send(asio::error_code{}, true); }  // a ring already pending is enough
  // request
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::optional<std::string> body;
  long max_redirects = 20;
  long connect_timeout_ms = 0;
  std::string service_domain;
  // response, guarded by `m`
  std::mutex m;
  // Holds one pending ring: a change that comes between a waiter's check and its sleep is kept,
  // and the waiter wakes at once.
  Bell bell;
  bool head_ready = false;
  bool finished = false;
  long status = 0;
  std::string status_text;
  std::string final_url;
  Headers response_headers;
  std::deque<std::string> chunks;
  std::optional<std::string> error;
  // Atomic because the libcurl callbacks read it without taking `m`.
  std::atomic<bool> cancelled = false;
  // used by the transfer thread only
  bool discarding = false;
  int redirects_left = 20;
};

// Maps request ids to transfers. Ids count up from 1 and are not reused. Removing one drops only
// the table's reference; a thread or operation that holds its own pointer can go on using the
// transfer.
class Transfers {
 public:
  std::uint64_t add(std::shared_ptr<Transfer> t) {
    std::lock_guard lock(mutex_);
    transfers_[++next_] = std::move(t);
    return next_;
  }
  std::shared_ptr<Transfer> find(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(id);
    return it == transfers_.end() ? nullptr : it->second;
  }
  void remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    transfers_.erase(id);
  }

 private:
  std::mutex mutex_;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, std::shared_ptr<Transfer>> transfers_;
};

Transfers& transfers() {
  static Transfers t;
  return t;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return std::string(s);
}

// libcurl calls this for each header line and aborts the transfer if the returned count differs
// from the bytes given. "HTTP/1.1 404 Not Found" leaves the status text "Not Found"; a status line
// without a reason leaves it empty. The blank line that ends the headers has no colon and is
// passed over.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  std::lock_guard lock(t->m);
  if (line.starts_with("HTTP/")) {  // a new response (after a redirect or a 100 Continue)
    t->response_headers.clear();
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    t->status_text = second == std::string_view::npos ? "" : trim(line.substr(second + 1));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->response_headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * n;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Taking fewer bytes than offered makes libcurl stop with a write error, which perform then
  // reports as a cancellation.
  if (t->cancelled) return 0;
  // The body of a redirect that will be followed is swallowed, so that its bytes do not end up in
  // front of the final body.
  if (t->discarding) return size * n;
  std::lock_guard lock(t->m);
  t->chunks.emplace_back(data, size * n);
  t->ring();
  return size * n;
}

// A nonzero return aborts the transfer. libcurl also calls this while no data arrives, so a cancel
// takes effect on a stalled connection too.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancelled ? 1 : 0;
}

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Sets head_ready once the final response's headers are in, before its body.
size_t on_first_body(Transfer* t, CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  char* location = nullptr;
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
  // With automatic following off, libcurl still works out the absolute address a redirect points
  // to. Once no redirects are left, the redirect response itself is the final answer: a limit of 0
  // hands a 302 to the caller.
  t->discarding = is_redirect(status) && location && t->redirects_left > 0;
  if (!t->discarding) {
    char* url = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url);
    std::lock_guard lock(t->m);
    t->status = status;
    t->final_url = url ? url : t->url;
    t->head_ready = true;
    t->ring();
  }
  return 0;
}

// Lives on perform's stack for one hop, so `seen` starts false again for each response.
struct BodyState {
  Transfer* t;
  CURL* curl;
  bool seen = false;
};

size_t on_body_first(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<BodyState*>(user);
  if (!s->seen) {
    s->seen = true;
    on_first_body(s->t, s->curl);
  }
  return on_body(data, size, n, s->t);
}

// Error and end are set under one lock, so a waiter that sees the end also sees the error. A
// success also marks the head ready; an error leaves that mark as it was.
void finish(Transfer& t, std::optional<std::string> error) {
  std::lock_guard lock(t.m);
  if (error) t.error = std::move(error);
  t.finished = true;
  t.head_ready = t.head_ready || !t.error;
  t.ring();
}

// Blocks its own thread until the request ends. Each pass of the loop is one hop with a new curl
// handle, and each way out goes through finish, without which waiters would sleep on.
void perform(std::shared_ptr<Transfer> t) {
  std::string method = t->method;
  std::string url = t->url;
  std::optional<std::string> body = t->body;
  t->redirects_left = static_cast<int>(t->max_redirects);
  for (;;) {
    // Checked on every pass, so a redirect that leads out of the scope ends in an error before any
    // connection to it is made.
    if (!shell::http_scope_allows(url, t->service_domain)) {
      finish(*t, "url not allowed by the HTTP scope: " + url);
      return;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
      finish(*t, "failed to start the HTTP client");
      return;
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : t->headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    // An empty value removes libcurl's own Expect header, so a large body is sent without first
    // waiting for a 100 Continue.
    list = curl_slist_append(list, "Expect:");
    BodyState state{t.get(), curl};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // The custom method changes only the word sent; without this option libcurl would wait for a
    // body that a HEAD response does not have.
    if (method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (body) {
      // libcurl does not copy these bytes: `body` must stay unchanged until curl_easy_perform
      // returns, and it is reset only after that.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by the loop here and not by libcurl, so that each address passes the
    // scope check first.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which is needed when several threads run
    // transfers.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body_first);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, t.get());
    if (t->connect_timeout_ms > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, t->connect_timeout_ms);
    CURLcode rc = curl_easy_perform(curl);
    // A response without a body never reaches the write callback, so its head is handled here.
    // This is also how a redirect with an empty body gets followed.
    if (!state.seen && rc == CURLE_OK) on_first_body(t.get(), curl);
    std::string next;
    if (rc == CURLE_OK && t->discarding) {
      char* location = nullptr;
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      // The address belongs to the curl handle and must be copied before the cleanup below.
      next = location ? location : "";
      // A POST answered by 302 goes on as a GET without a body; 307 and 308 repeat the method and
      // the body.
      if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
        method = "GET";
        body.reset();
      }
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
      finish(*t, t->cancelled ? std::string("Request cancelled") : std::string(curl_easy_strerror(rc)));
      return;
    }
    if (next.empty()) {
      finish(*t, std::nullopt);
      return;
    }
    --t->redirects_left;
    // Cleared for the next hop, whose first body bytes or empty end decide it anew.
    t->discarding = false;
    url = next;
  }
}

// Null means no body, text is sent as it is, and an array gives one byte for each integer, keeping
// the low eight bits. An empty array is still a body, of length 0.
std::optional<std::string> request_body(const json& data) {
  if (data.is_null()) return std::nullopt;
  std::string out;
  if (data.is_string()) return data.get<std::string>();
  if (!data.is_array()) return std::nullopt;
  out.reserve(data.size());
  for (const auto& b : data)
    if (b.is_number_integer()) out.push_back(static_cast<char>(b.get<int>() & 0xFF));
  return out;
}

// Only prepares the request and answers its id; nothing is sent until "http:fetch_send" is called
// with that id.
Reply start(Host& host, const Args& args) {
  json config = args.required<json>("clientConfig");
  if (!config.is_object() || !config.value("url", json()).is_string()) return fail("invalid request: no url");
  auto t = std::make_shared<Transfer>(host.runtime().io().get_executor());
  t->url = config["url"].get<std::string>();
  t->method = config.value("method", std::string("GET"));
  t->service_domain = host.config().service_domain;
  if (!shell::http_scope_allows(t->url, t->service_domain)) return fail("url not allowed by the HTTP scope: " + t->url);
  for (const auto& h : config.value("headers", json::array()))
    if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string())
      t->headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
  t->body = request_body(config.value("data", json()));
  if (auto r = config.value("maxRedirections", json()); r.is_number_integer()) t->max_redirects = r.get<long>();
  if (auto c = config.value("connectTimeout", json()); c.is_number_integer()) t->connect_timeout_ms = c.get<long>();
  return json(transfers().add(std::move(t)));
}

// Until `ready` holds for the transfer or it ended. A waiter that sees the end rings again, so another
// waiter on the same transfer sees it too.
asio::awaitable<void> wait_until(Transfer& t, bool (*ready)(const Transfer&)) {
  // The state is checked again after each ring, since a ring may be left over from an earlier
  // change or stand for another one.
  for (;;) {
    {
      // The lock's block closes before the co_await: held across the suspension, it would keep the
      // transfer's thread from recording the change being waited for.
      std::lock_guard lock(t.m);
      if (t.finished) t.ring();
      if (t.finished || ready(t)) co_return;
    }
    co_await t.bell.async_receive(asio::use_awaitable);
  }
}

bool head_ready(const Transfer& t) { return t.head_ready; }
bool chunk_queued(const Transfer& t) { return !t.chunks.empty(); }

}  // namespace

void register_http(Host& host) {
  // Done at registration, before any transfer thread exists.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  host.facilities().add_sync("http:fetch", [&host](const Args& args, const command::Caller&) { return start(host, args); });

  host.facilities().add_async("http:fetch_send", [&host](Args args, command::Caller) -> asio::awaitable<Reply> {
    auto id = args.required<std::uint64_t>("rid");
    auto t = transfers().find(id);
    if (!t) co_return fail("unknown request");
    // The thread gets its own shared pointer, so the transfer outlives its removal from the table.
    std::thread(perform, t).detach();
    co_await wait_until(*t, head_ready);
    std::unique_lock lock(t->m);
    // The request is over, so its id is dropped; a later read with it answers "unknown request".
    if (t->error) {
      std::string e = *t->error;
      lock.unlock();
      transfers().remove(id);
      co_return fail(e);
    }
    json headers = json::array();
    for (const auto& [n, v] : t->response_headers) headers.push_back({n, v});
    co_return json{{"status", t->status}, {"statusText", t->status_text}, {"url", t->final_url},
                   {"headers", headers}, {"rid", id}};
  });

  // Each answer is the next chunk's bytes followed by a flag byte: 1 ends the body.
  host.facilities().add_async("http:fetch_read_body", [](Args args, command::Caller) -> asio::awaitable<Reply> {
    auto id = args.required<std::uint64_t>("rid");
    auto t = transfers().find(id);
    if (!t) co_return fail("unknown request");
    co_await wait_until(*t, chunk_queued);
    std::unique_lock lock(t->m);
    json out = json::array();
    // Queued chunks go out before the end or an error is looked at, so what arrived before a
    // failure is still delivered. A chunk of bytes 72 and 105 is answered as [72, 105, 0], and the
    // end as [1].
    if (!t->chunks.empty()) {
      std::string chunk = std::move(t->chunks.front());
      t->chunks.pop_front();
      for (unsigned char c : chunk) out.push_back(c);
      out.push_back(0);
      co_return out;
    }
    std::optional<std::string> error = t->error;
    lock.unlock();
    transfers().remove(id);
    if (error) co_return fail(*error);
    out.push_back(1);
    co_return out;
  });

  host.facilities().add_sync("http:fetch_cancel", [](const Args& args, const command::Caller&) -> Reply {
    auto id = args.required<std::uint64_t>("rid");
    if (auto t = transfers().find(id)) {
      // The transfer's thread sees the flag at its next body or progress callback and ends through
      // finish, which releases the waiters. An unknown id is answered with null too, so cancelling
      // after the end is no error.
      t->cancelled = true;
      std::lock_guard lock(t->m);
      t->ring();
    }
    transfers().remove(id);
    return json(nullptr);
  });
}

}  // namespace orvelle::facilities
