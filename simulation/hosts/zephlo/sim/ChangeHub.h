// What the page's live channels (LiveSocket, EventStream) follow: the log's newest sequence,
// which the session publishes through the server; the page fetches the state again when it
// moves. Server's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zephlo::host::page {

// A live channel, told each new sequence.
class Subscriber {
 public:
  virtual ~Subscriber() = default;
  virtual void changed(std::uint64_t seq) = 0;
};

class ChangeHub {
 public:
  explicit ChangeHub(std::uint64_t seq) : seq_(seq) {}
  std::uint64_t seq() const { return seq_; }
  // Held weakly: a channel that has ended drops out at the next publish.
  void add(const std::shared_ptr<Subscriber>& s) { subscribers_.push_back(s); }
  void publish(std::uint64_t seq);

 private:
  std::uint64_t seq_;
  std::vector<std::weak_ptr<Subscriber>> subscribers_;
};

}  // namespace zephlo::host::page
