// The bound on the device-state lists the service only adds to: the networks in range
// ("NetworksInRange"), the known networks ("KnownNetworks"), the connected Bluetooth devices
// ("ConnectedBluetoothDevices") and the pairings a connection adds to the host's
// "PairedBluetoothDevices". Without it each new network or device makes <root>/device.plist
// larger for good, until it passes what its reader takes (kMaxReadFileSize, 128 MiB) and every
// command of that root stops.
//
// A list keeps at most 1,000 entries, whose texts (names, and a network's security and address)
// hold at most 1 MiB. A phone sees a few dozen networks at a time, remembers a few hundred and
// holds a handful of Bluetooth connections, so the bound is never met in use; the byte bound
// covers names far longer than an SSID (32 bytes) or a Bluetooth name (248 bytes). The four
// lists together are then at most a few MiB of XML even when every byte is escaped as "&amp;",
// far below the read limit.
//
// When an event adds an entry past a bound, the oldest entries go first: each list is kept in
// the order its entries first came (the front is the oldest), and the entry just added always
// stays. A longer list in a file written before the bound is read as it is and trimmed by the
// next event that adds to it.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace zephlo::servicestandin {

inline constexpr std::size_t kMaxStateListEntries = 1000;
inline constexpr std::size_t kMaxStateListTextBytes = std::size_t{1} << 20;

// Takes the oldest entries out of `list` until the rest fit both bounds, in one pass. `bytes(e)`
// is the size of an entry's texts; an entry for which `keep(e)` holds is never taken out (the
// one just added, a connected device's pairing), so the list may stay above a bound when only
// such entries are left.
template <class T, class Bytes, class Keep>
void dropOldestOverBound(std::vector<T>& list, Bytes&& bytes, Keep&& keep) {
  std::size_t count = list.size();
  std::size_t total = 0;
  for (const T& e : list) total += bytes(e);
  auto over = [&] { return count > kMaxStateListEntries || total > kMaxStateListTextBytes; };
  if (!over()) return;
  std::size_t out = 0;
  for (std::size_t in = 0; in < list.size(); ++in) {
    if (over() && !keep(list[in])) {
      --count;
      total -= bytes(list[in]);
      continue;
    }
    if (out != in) list[out] = std::move(list[in]);
    ++out;
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(out), list.end());
}

// The same for a list whose only entry to keep is the newest, the one just added.
template <class T, class Bytes>
void dropOldestOverBound(std::vector<T>& list, Bytes&& bytes) {
  const T* newest = list.empty() ? nullptr : &list.back();
  dropOldestOverBound(list, bytes, [newest](const T& e) { return &e == newest; });
}

}  // namespace zephlo::servicestandin
