// How the page server's answers leave: what every answer carries, the JSON form of an answer, a
// refusal that ends its connection, and the linger that lets a refused client read it.
#pragma once

#include <string>

#include "hosts/zephlo/sim/PageHttp.h"
#include "hosts/zephlo/sim/SimSession.h"

namespace zephlo::host::page {

Response jsonAnswer(unsigned version, http::status status, const SimJson& j);

// Sends an answer with what every answer carries (the content policy `policy`); whether the
// connection goes on. For HEAD (`head`) the body is left out, its length kept.
awaitable<bool> send(beast::tcp_stream& stream, Response& res, bool keepAlive, bool head,
                     const std::string& policy);

// Ends a connection whose request was not read to its end: the client still sending is read
// and dropped for a moment, so that the close does not reset the connection before the client
// has read the answer.
awaitable<void> linger(beast::tcp_stream& stream);

// A refusal ({"error": ...}), after which the connection ends (Connection: close).
awaitable<void> refuseRequest(beast::tcp_stream& stream, unsigned version, http::status status,
                              std::string message, const std::string& policy,
                              const char* allow = nullptr);

}  // namespace zephlo::host::page
