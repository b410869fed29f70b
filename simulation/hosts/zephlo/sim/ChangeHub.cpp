#include "hosts/zephlo/sim/ChangeHub.h"

#include <utility>

namespace zephlo::host::page {

void ChangeHub::publish(std::uint64_t seq) {
  seq_ = seq;
  // Told once collected: a channel told may add or end others.
  std::vector<std::shared_ptr<Subscriber>> live;
  std::erase_if(subscribers_, [&](const std::weak_ptr<Subscriber>& w) {
    auto s = w.lock();
    if (!s) return true;
    live.push_back(std::move(s));
    return false;
  });
  for (auto& s : live) s->changed(seq);
}

}  // namespace zephlo::host::page
