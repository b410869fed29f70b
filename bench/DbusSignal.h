// The D-Bus peer of signal_bench: a signal emitted on a session bus and received, through a
// match rule on the bus daemon, by another process. The bus is whatever
// DBUS_SESSION_BUS_ADDRESS names (bench/compare starts a private one). Built only when
// libdbus-1 is there; ZEPHLO_BENCH_DBUS says whether it was.
#pragma once

namespace zephlo::bench::dbus {

// True when DBUS_SESSION_BUS_ADDRESS is set (the bus may still refuse us).
bool busNamed();

// In a forked child: connects, subscribes to the ping signal, says ready (DeliveryReport.h), and
// reports the moment of each ping's arrival on reportFd until the bus or the parent goes.
[[noreturn]] void runObserver(int readyFd, int reportFd);

// The poster's side, in the parent: one private connection to the bus.
class Poster {
 public:
  Poster() = default;
  Poster(const Poster&) = delete;
  Poster& operator=(const Poster&) = delete;
  ~Poster();

  bool connect();
  // Emits one ping and flushes it to the bus daemon. False when the connection has failed.
  bool post();

 private:
  void* connection_ = nullptr;  // DBusConnection*, kept out of this header
};

}  // namespace zephlo::bench::dbus
