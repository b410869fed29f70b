#include "HistoryLog.h"

#include "PreferencePaths.h"
#include "foundation/PropertyListFile.h"

namespace zephlo {
namespace {

// Lines were removed or changed elsewhere, so places no longer tell: the line is known only when
// it was the one copy of its text shown and is the one copy in the file.
template <typename ShownAt>
std::optional<std::size_t> onlyCopy(std::size_t shownSize, const ShownAt& shownAt,
                                    std::size_t index, const platform::Array& fresh) {
  const platform::Value& deleted = shownAt(index);
  for (std::size_t i = 0; i < shownSize; ++i) {
    if (i != index && shownAt(i) == deleted) return std::nullopt;
  }
  std::optional<std::size_t> found;
  for (std::size_t j = 0; j < fresh.size(); ++j) {
    if (!(fresh[j] == deleted)) continue;
    if (found) return std::nullopt;
    found = j;
  }
  return found;
}

// The search over any form of the shown list: `shownAt(i)` for i < `shownSize`.
template <typename ShownAt>
std::optional<std::size_t> locate(std::size_t shownSize, const ShownAt& shownAt, std::size_t index,
                                  const platform::Array& fresh) {
  if (index >= shownSize) return std::nullopt;
  // Matched as early as possible, the shown lines give each its first possible place in the
  // fresh array; matched as late as possible, its last. A line that can't be matched at all
  // means the shown lines are no longer all there.
  std::optional<std::size_t> first;
  std::size_t at = 0;
  for (std::size_t i = 0; i < shownSize; ++i) {
    const platform::Value& line = shownAt(i);
    while (at < fresh.size() && !(fresh[at] == line)) ++at;
    if (at == fresh.size()) return onlyCopy(shownSize, shownAt, index, fresh);
    if (i == index) first = at;
    ++at;
  }
  std::optional<std::size_t> last;
  at = fresh.size();
  for (std::size_t i = shownSize; i-- > index;) {
    const platform::Value& line = shownAt(i);
    do {
      --at;  // the forward match guarantees a place for every line
    } while (!(fresh[at] == line));
    if (i == index) last = at;
  }
  // Every place between the first and the last must hold the same line, or the choice of place
  // changes what the file keeps.
  const platform::Value& deleted = shownAt(index);
  for (std::size_t j = *first; j <= *last; ++j) {
    if (!(fresh[j] == deleted)) return std::nullopt;
  }
  return first;
}

}  // namespace

std::optional<platform::Array> historyLines() {
  auto lines = platform::readDictionaryValue(kHistoryLogPath, kHistoryKey);
  if (!lines || !lines->isArray()) return std::nullopt;
  return std::move(lines->asArray());
}

HistoryDelete deleteHistoryLine(const platform::Array& remaining, const platform::Value& deleted,
                                std::size_t index) {
  bool identified = false;
  const auto outcome = platform::updateDictionary(kHistoryLogPath, [&](platform::Dictionary& dict) {
    auto it = dict.find(kHistoryKey);
    if (it == dict.end() || !it->second.isArray()) return false;
    auto& fresh = it->second.asArray();
    const auto at = locateDeletedLine(remaining, deleted, index, fresh);
    if (!at) return false;
    fresh.erase(fresh.begin() + static_cast<std::ptrdiff_t>(*at));
    identified = true;
    return true;
  });
  if (outcome.written()) return HistoryDelete::Deleted;
  return identified || outcome.result == platform::DictionaryUpdate::Result::Failed
             ? HistoryDelete::Failed
             : HistoryDelete::NotIdentified;
}

void clearHistory() { platform::removePropertyList(kHistoryLogPath); }

std::optional<std::size_t> locateDeletedLine(const platform::Array& shown, std::size_t index,
                                             const platform::Array& fresh) {
  return locate(
      shown.size(), [&](std::size_t i) -> const platform::Value& { return shown[i]; }, index,
      fresh);
}

std::optional<std::size_t> locateDeletedLine(const platform::Array& remaining,
                                             const platform::Value& deleted, std::size_t index,
                                             const platform::Array& fresh) {
  if (index > remaining.size()) return std::nullopt;
  auto shownAt = [&](std::size_t i) -> const platform::Value& {
    return i < index ? remaining[i] : i == index ? deleted : remaining[i - 1];
  };
  return locate(remaining.size() + 1, shownAt, index, fresh);
}

}  // namespace zephlo
