#include "HistoryLine.h"

namespace zephlo::settings {

std::optional<std::size_t> locateDeletedLine(const platform::Array& shown, std::size_t index,
                                             const platform::Array& fresh) {
  if (index >= shown.size()) return std::nullopt;
  // Match the shown lines in order as a subsequence of the fresh ones (lines only added).
  std::size_t at = 0;
  std::optional<std::size_t> matched;
  bool all = true;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    while (at < fresh.size() && !(fresh[at] == shown[i])) ++at;
    if (at == fresh.size()) {
      all = false;
      break;
    }
    if (i == index) matched = at;
    ++at;
  }
  if (all) return matched;
  // Lines were also removed elsewhere: take the occurrence of the same rank, if any is left.
  std::size_t rank = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (shown[i] == shown[index]) ++rank;
  }
  std::optional<std::size_t> last;
  for (std::size_t j = 0; j < fresh.size(); ++j) {
    if (!(fresh[j] == shown[index])) continue;
    if (rank == 0) return j;
    --rank;
    last = j;
  }
  return last;
}

}  // namespace zephlo::settings
