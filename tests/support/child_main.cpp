// zephlo_test_child: the other process of the cross-process tests. Each mode does one thing on
// a device root and reports on standard output, one line at a time.
//
//   observe ROOT NAME...      print "ready", then each name as it arrives
//   post ROOT NAME [COUNT]    post NAME COUNT times, print "posted"
//   increment ROOT KEY N      add 1 to the integer KEY, N read-modify-writes, print "done"
//   read-loop ROOT PATH N     read PATH N times; print "bad K" for K reads that were not a
//                             dictionary while the file existed, then "done"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "dispatch/RunLoop.h"
#include "foundation/DeviceRoot.h"
#include "foundation/PropertyListFile.h"
#include "notify/SocketNotifyCenter.h"

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int observe(int argc, char** argv) {
  for (int i = 3; i < argc; ++i) {
    platform::darwinNotifyCenter().addObserver(
        argv[i], [](std::string_view name) { say(std::string(name)); });
  }
  say("ready");
  platform::RunLoop::main().run();  // until killed
  return 0;
}

int post(int argc, char** argv) {
  long count = argc > 4 ? std::atol(argv[4]) : 1;
  for (long i = 0; i < count; ++i) platform::darwinNotifyCenter().post(argv[3]);
  say("posted");
  return 0;
}

int increment(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string key = argv[3];
  long n = std::atol(argv[4]);
  for (long i = 0; i < n; ++i) {
    platform::updateDictionary("/var/mobile/Library/Preferences/com.tavrin.zephlox.plist",
                               [&](platform::Dictionary& d) {
                                 const platform::Value* v = platform::find(d, key);
                                 std::int64_t count = v && v->isInteger() ? v->asInteger() : 0;
                                 d.insert_or_assign(key, platform::Value(count + 1));
                                 return true;
                               });
  }
  say("done");
  return 0;
}

int readLoop(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string path = argv[3];
  long n = std::atol(argv[4]);
  long bad = 0;
  say("ready");
  for (long i = 0; i < n; ++i) {
    bool existed = ::access(platform::devicePath(path).c_str(), F_OK) == 0;
    auto v = platform::readPropertyList(path);
    if (existed && (!v || !v->isDictionary())) ++bad;
  }
  say("bad " + std::to_string(bad));
  say("done");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  platform::setDeviceRoot(argv[2]);
  platform::setDarwinNotifyCenter(std::make_unique<platform::SocketNotifyCenter>(argv[2]));
  if (mode == "observe") return observe(argc, argv);
  if (mode == "post") return post(argc, argv);
  if (mode == "increment") return increment(argc, argv);
  if (mode == "read-loop") return readLoop(argc, argv);
  return 2;
}
