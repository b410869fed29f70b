#include "prefrules/HistoryLog.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/base/Effects.h"
#include "platform/base/FileLock.h"
#include "platform/base/TextEncoding.h"
#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferencePaths.h"

namespace zephlo {
namespace {

using platform::StringArrayViews;

// Lines were removed or changed elsewhere, so places no longer tell: the line is known only when
// it was the one copy of its text shown and is the one copy in the file. `shownSame(i, k)`
// compares shown lines, `same(i, j)` shown line i with line j of the file.
template <typename ShownSame, typename Same>
std::optional<std::size_t> onlyCopy(std::size_t shownSize, std::size_t index, std::size_t freshSize,
                                    const ShownSame& shownSame, const Same& same) {
  for (std::size_t i = 0; i < shownSize; ++i) {
    if (i != index && shownSame(i, index)) return std::nullopt;
  }
  std::optional<std::size_t> found;
  for (std::size_t j = 0; j < freshSize; ++j) {
    if (!same(index, j)) continue;
    if (found) return std::nullopt;
    found = j;
  }
  return found;
}

// The search over any form of the two lists: `shownSize` lines shown (the deleted one among
// them at `index`) and `freshSize` in the file now.
template <typename ShownSame, typename Same>
std::optional<std::size_t> locate(std::size_t shownSize, std::size_t index, std::size_t freshSize,
                                  const ShownSame& shownSame, const Same& same) {
  if (index >= shownSize) return std::nullopt;
  // Matched as early as possible, the shown lines give each its first possible place in the
  // fresh array; matched as late as possible, its last. A line that can't be matched at all
  // means the shown lines are no longer all there.
  std::optional<std::size_t> first;
  std::size_t at = 0;
  for (std::size_t i = 0; i < shownSize; ++i) {
    while (at < freshSize && !same(i, at)) ++at;
    if (at == freshSize) return onlyCopy(shownSize, index, freshSize, shownSame, same);
    if (i == index) first = at;
    ++at;
  }
  std::optional<std::size_t> last;
  at = freshSize;
  for (std::size_t i = shownSize; i-- > index;) {
    do {
      --at;  // the forward match guarantees a place for every line
    } while (!same(i, at));
    if (i == index) last = at;
  }
  // Every place between the first and the last must hold the same line, or the choice of place
  // changes what the file keeps.
  for (std::size_t j = *first; j <= *last; ++j) {
    if (!same(index, j)) return std::nullopt;
  }
  return first;
}

// The shown list as the viewer holds it after a delete: `remaining`, with `deleted` at `index`.
struct Shown {
  const StringArrayViews& remaining;
  const StringArrayViews& deleted;
  std::size_t index;

  std::size_t size() const { return remaining.size() + 1; }
  // Line i of the shown list: its array and its place there.
  std::pair<const StringArrayViews*, std::size_t> at(std::size_t i) const {
    if (i == index) return {&deleted, 0};
    return {&remaining, i < index ? i : i - 1};
  }
  bool same(std::size_t i, std::size_t k) const {
    const auto [a, x] = at(i);
    const auto [b, y] = at(k);
    return a->sameElement(x, *b, y);
  }
};

void reportWrite(const platform::Expected<void>& outcome) {
  platform::reportFileWritten(kHistoryLogPath, outcome);
}

enum class FastDelete { Done, NotIdentified, Failed, NotItsForm };

// The delete on a file in the writer's own form, under the writers' lock: the file read afresh,
// the line found in it, and the bytes less that line's written back. NotItsForm leaves any
// other file to the full reader.
FastDelete deleteFromBytes(const StringArrayViews& remaining, const StringArrayViews& deleted,
                           std::size_t index) {
  const auto path = platform::devicePath(kHistoryLogPath);
  auto lock = platform::FileLock::take(path);
  if (!lock) {
    platform::Error refused = std::move(lock).error();
    refused.reason += "; not written";
    reportWrite(refused);
    return FastDelete::Failed;
  }
  platform::removeStaleTemporaries(path);
  auto bytes = platform::readWholeFile(path);
  if (!bytes) {
    if (bytes.error().code == ENOENT) return FastDelete::NotIdentified;  // no file, no line
    return FastDelete::NotItsForm;  // the full reader tells the failure
  }
  std::optional<std::string> written;
  if (remaining.viewsBytes() && deleted.viewsBytes() &&
      deleted.bytes().data() == remaining.bytes().data() &&
      remaining.size() + 1 == remaining.sizeAsRead() && *bytes == remaining.bytes()) {
    // The file is still the one the viewer read, all of it shown: the line stands at its row.
    written = deleted.withoutLine(0, std::move(*bytes));
  } else {
    auto fresh = StringArrayViews::fromWriterForm(*bytes, kHistoryKey);
    if (!fresh) return FastDelete::NotItsForm;
    const Shown shown{remaining, deleted, index};
    const auto at = locate(
        shown.size(), index, fresh->size(),
        [&](std::size_t i, std::size_t k) { return shown.same(i, k); },
        [&](std::size_t i, std::size_t j) {
          const auto [a, x] = shown.at(i);
          return a->sameElement(x, *fresh, j);
        });
    if (!at) return FastDelete::NotIdentified;
    written = fresh->withoutLine(*at, fresh->releaseBytes());
  }
  // Bytes XML cannot hold in a line the service or another writer left: the full reader's
  // write refuses the file, naming the key, rather than leave it as no reader takes it.
  if (!written || platform::xmlCannotHoldText(*written)) return FastDelete::NotItsForm;
  const auto outcome = platform::writeFileAtomically(path, *written);
  reportWrite(outcome);
  return outcome ? FastDelete::Done : FastDelete::Failed;
}

}  // namespace

std::optional<StringArrayViews> historyLines() {
  return StringArrayViews::fromFile(kHistoryLogPath, kHistoryKey);
}

HistoryDelete deleteHistoryLine(const StringArrayViews& remaining, const StringArrayViews& deleted,
                                std::size_t index) {
  if (deleted.size() != 1 || index > remaining.size()) return HistoryDelete::NotIdentified;
  try {
    switch (deleteFromBytes(remaining, deleted, index)) {
      case FastDelete::Done:
        return HistoryDelete::Deleted;
      case FastDelete::NotIdentified:
        return HistoryDelete::NotIdentified;
      case FastDelete::Failed:
        return HistoryDelete::Failed;
      case FastDelete::NotItsForm:
        break;
    }
  } catch (const std::bad_alloc&) {
    reportWrite(platform::Error{{}, "out of memory; not written", ENOMEM});
    return HistoryDelete::Failed;
  }
  bool identified = false;
  const Shown shown{remaining, deleted, index};
  const auto outcome = platform::updateDictionary(kHistoryLogPath, [&](platform::Dictionary& dict) {
    auto it = dict.find(kHistoryKey);
    if (it == dict.end() || !it->second.isArray()) return false;
    auto& fresh = it->second.asArray();
    const auto at = locate(
        shown.size(), index, fresh.size(),
        [&](std::size_t i, std::size_t k) { return shown.same(i, k); },
        [&](std::size_t i, std::size_t j) {
          const auto [a, x] = shown.at(i);
          return a->elementEquals(x, fresh[j]);
        });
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

// A failure is told by the removal's effect line.
void clearHistory() { (void)platform::removePropertyList(kHistoryLogPath); }

std::optional<std::size_t> locateDeletedLine(const platform::Array& shown, std::size_t index,
                                             const platform::Array& fresh) {
  return locate(
      shown.size(), index, fresh.size(),
      [&](std::size_t i, std::size_t k) { return shown[i] == shown[k]; },
      [&](std::size_t i, std::size_t j) { return shown[i] == fresh[j]; });
}

std::optional<std::size_t> locateDeletedLine(const platform::Array& remaining,
                                             const platform::Value& deleted, std::size_t index,
                                             const platform::Array& fresh) {
  if (index > remaining.size()) return std::nullopt;
  auto shownAt = [&](std::size_t i) -> const platform::Value& {
    return i < index ? remaining[i] : i == index ? deleted : remaining[i - 1];
  };
  return locate(
      remaining.size() + 1, index, fresh.size(),
      [&](std::size_t i, std::size_t k) { return shownAt(i) == shownAt(k); },
      [&](std::size_t i, std::size_t j) { return shownAt(i) == fresh[j]; });
}

std::optional<std::size_t> locateDeletedLine(const StringArrayViews& remaining,
                                             const StringArrayViews& deleted, std::size_t index,
                                             const StringArrayViews& fresh) {
  if (deleted.size() != 1 || index > remaining.size()) return std::nullopt;
  const Shown shown{remaining, deleted, index};
  return locate(
      shown.size(), index, fresh.size(),
      [&](std::size_t i, std::size_t k) { return shown.same(i, k); },
      [&](std::size_t i, std::size_t j) {
        const auto [a, x] = shown.at(i);
        return a->sameElement(x, fresh, j);
      });
}

}  // namespace zephlo
