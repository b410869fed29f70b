#include "HistoryLine.h"

namespace zephlo::settings {
namespace {

// The search over any form of the shown list: `shownAt(i)` for i < `shownSize`.
template <typename ShownAt>
std::optional<std::size_t> locate(std::size_t shownSize, const ShownAt& shownAt, std::size_t index,
                                  const platform::Array& fresh) {
  if (index >= shownSize) return std::nullopt;
  // Match the shown lines in order as a subsequence of the fresh ones (lines only added).
  std::size_t at = 0;
  std::optional<std::size_t> matched;
  bool all = true;
  for (std::size_t i = 0; i < shownSize; ++i) {
    const platform::Value& line = shownAt(i);
    while (at < fresh.size() && !(fresh[at] == line)) ++at;
    if (at == fresh.size()) {
      all = false;
      break;
    }
    if (i == index) matched = at;
    ++at;
  }
  if (all) return matched;
  // Lines were also removed elsewhere: take the occurrence of the same rank, if any is left.
  const platform::Value& deleted = shownAt(index);
  std::size_t rank = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (shownAt(i) == deleted) ++rank;
  }
  std::optional<std::size_t> last;
  for (std::size_t j = 0; j < fresh.size(); ++j) {
    if (!(fresh[j] == deleted)) continue;
    if (rank == 0) return j;
    --rank;
    last = j;
  }
  return last;
}

}  // namespace

std::optional<std::size_t> locateDeletedLine(const platform::Array& shown, std::size_t index,
                                             const platform::Array& fresh) {
  return locate(
      shown.size(), [&](std::size_t i) -> const platform::Value& { return shown[i]; }, index,
      fresh);
}

std::optional<std::size_t> locateDeletedLine(const platform::Array& remaining,
                                             const platform::Value& deleted, std::size_t index,
                                             const platform::Array& fresh) {
  auto shownAt = [&](std::size_t i) -> const platform::Value& {
    return i < index ? remaining[i] : i == index ? deleted : remaining[i - 1];
  };
  return locate(remaining.size() + 1, shownAt, index, fresh);
}

}  // namespace zephlo::settings
