// What the page server answers: the paths it knows (the state, actions, the two live channels,
// the device's images, the page's files) and the answers to the requests that are not live
// channels, made on the main run loop when they need the device. Files are served only from the
// page's folder, the typeface's and the device's Library: no path outside them, whatever the
// request says.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/zephlo/sim/PageHttp.h"
#include "hosts/zephlo/sim/SimSession.h"

namespace zephlo::host::page {

// What a path is, and the methods it takes.
struct Route {
  enum Kind { state, action, live, events, device, file } kind;

  bool takes(http::verb method) const;
  const char* allow() const;
};

Route routeOf(const std::string& path);

// The path of a request target, percent-decoded, without its query; nothing when it is not a
// path or decodes to a NUL.
std::optional<std::string> targetPath(std::string_view target);

// The page's own folder, beside the program as the build and the package lay it out.
std::filesystem::path webDirectory();

class PageRoutes {
 public:
  PageRoutes(std::filesystem::path web, SimSession& session)
      : web_(std::move(web)), session_(session) {}

  // The answer to a whole request for the state, an action or a file. Server's thread.
  awaitable<Response> answer(const Request& req, Route route, const std::string& path);

 private:
  awaitable<Response> fromSession(const Request& req, Route route);
  awaitable<Response> act(const Request& req);
  Response file(unsigned version, Route route, const std::string& path) const;

  const std::filesystem::path web_;
  SimSession& session_;
};

}  // namespace zephlo::host::page
