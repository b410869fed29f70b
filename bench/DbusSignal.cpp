/*
 * Carries a ping between two processes over the session bus. The observer connects, subscribes,
 * reports ready and then loops, writing a delivery report for each ping; the poster connects once
 * and then emits pings on that connection. Each side opens its own private connection, and the
 * observer leaves through _exit, so a forked child never runs the parent's exit handlers.
 */
#include "bench/DbusSignal.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdlib>

#include "bench/DeliveryReport.h"

namespace zephlo::bench::dbus {

namespace {

constexpr const char* kPath = "/org/zephlo/bench";
constexpr const char* kInterface = "org.zephlo.bench";
constexpr const char* kMember = "Ping";
constexpr const char* kMatch = "type='signal',interface='org.zephlo.bench',member='Ping'";

// A private connection (never shared with other code of the process), not ending the process
// when the bus goes: the callers decide that.
DBusConnection* openPrivate() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  dbus_error_free(&error);
  if (connection) dbus_connection_set_exit_on_disconnect(connection, FALSE);
  return connection;
}

}  // namespace

bool busNamed() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address && *address;
}

void runObserver(int readyFd, int reportFd) {
  DBusConnection* connection = openPrivate();
  if (!connection) {
    signalReady(readyFd, false);
    ::_exit(1);
  }
  DBusError error;
  dbus_error_init(&error);
  // Passing an error makes this call wait for the daemon's reply. Ready is signalled only
  // afterwards, so a ping posted after that finds the rule in place.
  dbus_bus_add_match(connection, kMatch, &error);  // blocks until the daemon has the rule
  const bool subscribed = !dbus_error_is_set(&error);
  dbus_error_free(&error);
  signalReady(readyFd, subscribed);
  if (!subscribed) ::_exit(1);

  while (dbus_connection_read_write(connection, -1)) {
    // One read can bring in several messages, so the queue is emptied before blocking again.
    while (DBusMessage* message = dbus_connection_pop_message(connection)) {
      const bool ping = dbus_message_is_signal(message, kInterface, kMember);
      if (ping && !reportDelivery(reportFd)) ::_exit(0);
      dbus_message_unref(message);
    }
  }
  ::_exit(0);
}

Poster::~Poster() {
  if (auto* connection = static_cast<DBusConnection*>(connection_)) {
    // libdbus requires a private connection to be closed before its last reference is dropped.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
}

bool Poster::connect() {
  connection_ = openPrivate();
  return connection_ != nullptr;
}

bool Poster::post() {
  auto* connection = static_cast<DBusConnection*>(connection_);
  if (!connection) return false;
  DBusMessage* message = dbus_message_new_signal(kPath, kInterface, kMember);
  if (!message) return false;
  const bool sent = dbus_connection_send(connection, message, nullptr);
  dbus_message_unref(message);
  dbus_connection_flush(connection);
  // Sending only queues the message and fails just for lack of memory, so a lost bus shows up in
  // the connected check after the flush.
  return sent && dbus_connection_get_is_connected(connection);
}

}  // namespace zephlo::bench::dbus
