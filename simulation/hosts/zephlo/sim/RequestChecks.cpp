#include "hosts/zephlo/sim/RequestChecks.h"

#include <arpa/inet.h>

#include <cctype>

namespace zephlo::host::page {
namespace {

bool isIpLiteral(const std::string& name) {
  in6_addr v6;
  in_addr v4;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    return ::inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), &v6) == 1;
  }
  return ::inet_pton(AF_INET, name.c_str(), &v4) == 1;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// The Host a request may name: the listening address or a loopback name, with our port; when
// listening on every address, any address literal (a DNS name could be rebound to us; an
// address can't).
bool hostAllowed(const std::string& host, const std::string& listen, int port) {
  const std::string suffix = ":" + std::to_string(port);
  if (host.size() <= suffix.size() ||
      host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string name = host.substr(0, host.size() - suffix.size());
  const std::string listenName =
      listen.find(':') != std::string::npos ? "[" + listen + "]" : listen;
  if (name == listenName || name == "localhost" || name == "127.0.0.1" || name == "[::1]") {
    return true;
  }
  const bool wildcard = listen == "0.0.0.0" || listen == "::";
  return wildcard && isIpLiteral(name);
}

bool isLoopback(const std::string& address) {
  return address == "127.0.0.1" || address == "localhost" || address == "::1" ||
         address.rfind("127.", 0) == 0;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// application/json and nothing else: no other type that merely starts so, no parameter but a
// UTF-8 charset.
bool isJsonType(std::string_view value) {
  std::size_t semi = value.find(';');
  if (lower(trim(value.substr(0, semi))) != "application/json") return false;
  while (semi != std::string_view::npos) {
    value.remove_prefix(semi + 1);
    semi = value.find(';');
    const std::string param = lower(trim(value.substr(0, semi)));
    if (param.empty()) continue;
    if (param != "charset=utf-8" && param != "charset=\"utf-8\"") return false;
  }
  return true;
}

// The page's content policy: it may load only itself (its scripts, styles, fonts and images, and
// its live socket at the address served), and may not be framed. Made from the server's own
// address, never from a request's: what a client names is not echoed into a header.
std::string contentPolicy(const std::string& listen, int port) {
  std::string connect = "'self'";
  // Listening on every address, the page's own address is not known; 'self' covers its socket.
  if (listen != "0.0.0.0" && listen != "::") {
    const std::string name = listen.find(':') != std::string::npos ? "[" + listen + "]" : listen;
    connect += " ws://" + name + ":" + std::to_string(port);
  }
  return "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
         "font-src 'self'; connect-src " +
         connect + "; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
}

// What every answer carries: the content policy, no framing, no sniffing, no referrer; no window
// of another site shares a browsing context with the page, no other site embeds what it serves,
// and no device feature (camera, location...) may be asked for.
void secure(http::fields& h, const std::string& policy) {
  h.set("Content-Security-Policy", policy);
  h.set(http::field::x_frame_options, "DENY");
  h.set("X-Content-Type-Options", "nosniff");
  h.set("Referrer-Policy", "no-referrer");
  h.set("Cross-Origin-Opener-Policy", "same-origin");
  h.set("Cross-Origin-Resource-Policy", "same-origin");
  h.set("Permissions-Policy",
        "accelerometer=(), autoplay=(), camera=(), display-capture=(), fullscreen=(), "
        "geolocation=(), gyroscope=(), magnetometer=(), microphone=(), midi=(), payment=(), "
        "usb=()");
}
}  // namespace zephlo::host::page
