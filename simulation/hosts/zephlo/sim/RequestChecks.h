// Who the page server answers, and what every answer carries. The page writes the user's files,
// so the server answers only itself: the Host a request may name, the Origin it may come from,
// the one body type an action takes, and the headers (content policy, no framing, no sniffing)
// that keep another site from using what it serves.
#pragma once

#include <string>
#include <string_view>

#include "hosts/zephlo/sim/PageHttp.h"

namespace zephlo::host::page {

// The Host a request may name: the listening address or a loopback name, with our port; when
// listening on every address, any address literal (a DNS name could be rebound to us; an
// address can't).
bool hostAllowed(const std::string& host, const std::string& listen, int port);
bool isLoopback(const std::string& address);
// application/json and nothing else: no other type that merely starts so, no parameter but a
// UTF-8 charset.
bool isJsonType(std::string_view value);
std::string lower(std::string_view s);

// The page's content policy: it may load only itself (its scripts, styles, fonts and images, and
// its live socket at the address served), and may not be framed. Made from the server's own
// address, never from a request's: what a client names is not echoed into a header.
std::string contentPolicy(const std::string& listen, int port);
// Sets what every answer carries (the policy made by contentPolicy).
void secure(http::fields& h, const std::string& policy);

}  // namespace zephlo::host::page
