#include "lib/shell/origin.hpp"

#include <curl/curl.h>

#include <memory>

#include "lib/ascii.hpp"

namespace orvelle::shell {
namespace {

struct UrlPart {
  void operator()(char* p) const { curl_free(p); }
};

}  // namespace

// Parsed with the same parser the HTTP client connects with, so a check and a request never disagree.
std::string origin_of(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u) return {};
  std::string text(url);
  // The flag admits schemes libcurl cannot transfer, so custom ones have an origin too; text with
  // no scheme is still refused.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return {};
  std::unique_ptr<char, UrlPart> s(scheme);
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return {};
  std::unique_ptr<char, UrlPart> h(host);
  std::string origin = ascii_lower(scheme) + "://" + ascii_lower(host);
  if (curl_url_get(u.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK) {
    std::unique_ptr<char, UrlPart> p(port);
    origin += ":" + std::string(port);
  }
  return origin;
}

}  // namespace orvelle::shell
