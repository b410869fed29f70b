// The page server's open connections: what the connection cap counts, and how each one ends
// when the server stops (gently first, leaving an answer on its way to finish; then by force).
// Server's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

namespace zephlo::host::page {

class Connections {
 public:
  using Closer = std::function<void(bool force)>;

  // One connection's place, held by whatever serves it, handed on with it.
  class Slot {
   public:
    Slot() = default;
    explicit Slot(Connections* all);
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { release(); }
    void onStop(Closer closer);

   private:
    void release();
    Connections* all_ = nullptr;
    std::uint64_t id_ = 0;
  };

  Slot take() { return Slot(this); }
  std::size_t size() const { return closers_.size(); }
  // Runs `f` once none is open (at once when none is).
  void whenEmpty(std::function<void()> f);
  void closeAll(bool force);

 private:
  std::map<std::uint64_t, Closer> closers_;
  std::uint64_t next_ = 1;
  std::function<void()> onEmpty_;
};

}  // namespace zephlo::host::page
