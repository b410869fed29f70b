/*
 * Keeps one map entry for an open connection from the taking of its slot to the slot's release, so
 * the map's size is the count and its values are the ways to end them. A slot that was moved from
 * has a null `all_` and gives back nothing.
 */
#include "hosts/zephlo/sim/Connections.h"

#include <utility>
#include <vector>

namespace zephlo::host::page {

Connections::Slot::Slot(Connections* all) : all_(all), id_(all->next_++) {
  // Counted from here on, before any closer is set; closeAll() passes over the empty ones.
  all_->closers_.emplace(id_, nullptr);
}

Connections::Slot::Slot(Slot&& other) noexcept
    : all_(std::exchange(other.all_, nullptr)), id_(other.id_) {}

Connections::Slot& Connections::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    release();
    all_ = std::exchange(other.all_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

void Connections::Slot::onStop(Closer closer) {
  if (all_) all_->closers_[id_] = std::move(closer);
}

void Connections::Slot::release() {
  if (!all_) return;
  all_->closers_.erase(id_);
  if (all_->closers_.empty() && all_->onEmpty_) all_->onEmpty_();
  all_ = nullptr;
}

void Connections::whenEmpty(std::function<void()> f) {
  onEmpty_ = std::move(f);
  if (closers_.empty() && onEmpty_) onEmpty_();
}

void Connections::closeAll(bool force) {
  // A closer may end its connection, and so take it out of the map, at once.
  std::vector<Closer> closers;
  for (auto& [id, closer] : closers_) {
    if (closer) closers.push_back(closer);
  }
  for (auto& closer : closers) closer(force);
}

}  // namespace zephlo::host::page
