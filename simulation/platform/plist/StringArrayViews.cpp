#include "platform/plist/StringArrayViews.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/base/TextEncoding.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/plist/XmlReferences.h"

namespace platform {
namespace {

// The writer's form (XmlPropertyList.h): its header, the dictionary at the top, an array
// element's line, and the array's closing line.
constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n";
constexpr std::string_view kOpen = "\t\t<string>";
constexpr std::string_view kClose = "</string>\n";
constexpr std::string_view kArrayTag = "\t<array";
constexpr std::string_view kArrayClose = "\t</array>\n";
constexpr std::string_view kEmptyArray = "\t<array/>\n";
// Stands in for the array while the rest of the file is checked by the full reader. Its text
// needs references, and the rest holds none, so no other value of the file can equal it.
constexpr std::string_view kMarkerArray = "\t<array><string>&lt;&gt;&amp;</string></array>\n";
constexpr std::string_view kMarkerText = "<>&";

bool holds(std::string_view s, std::string_view what) {
  return s.find(what) != std::string_view::npos;
}
bool holds(std::string_view s, char c) {
  return !s.empty() && std::memchr(s.data(), c, s.size()) != nullptr;
}

// Where the writer's form puts the array and its elements.
struct Layout {
  std::size_t arrayBegin = 0;
  std::size_t arrayEnd = 0;
  struct Element {
    std::size_t offset;
    std::size_t length;
    bool references;
  };
  std::vector<Element> elements;
};

// The array under `key`, when the bytes are in the writer's form and the rest of the file reads
// as the full reader reads it; nullopt sends the file to the full reader.
std::optional<Layout> writerForm(std::string_view bytes, std::string_view key) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max() || !bytes.starts_with(kHead)) {
    return std::nullopt;
  }
  // A key the writer escapes, line ends the reader normalises, and NULs it replaces all need the
  // full reader.
  for (char c : {'&', '<', '>', '\r', '\0'}) {
    if (holds(key, c)) return std::nullopt;
  }
  if (holds(bytes, '\r') || holds(bytes, '\0')) return std::nullopt;

  const std::string needle = "\n\t<key>" + std::string(key) + "</key>\n" + std::string(kArrayTag);
  const std::size_t at = bytes.find(needle, kHead.size() - 1);
  if (at == std::string_view::npos) return std::nullopt;
  Layout layout;
  layout.arrayBegin = at + needle.size() - kArrayTag.size();
  std::size_t p = at + needle.size();
  const std::string_view rest = bytes.substr(p);
  if (rest.starts_with("/>\n")) {
    layout.arrayEnd = p + 3;
  } else if (rest.starts_with(">\n")) {
    p += 2;
    const char* const base = bytes.data();
    for (;;) {
      const std::string_view line = bytes.substr(p);
      if (line.starts_with(kArrayClose)) {
        layout.arrayEnd = p + kArrayClose.size();
        break;
      }
      if (!line.starts_with(kOpen)) return std::nullopt;
      const std::size_t text = p + kOpen.size();
      const void* lt = std::memchr(base + text, '<', bytes.size() - text);
      if (!lt) return std::nullopt;
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lt) - base);
      if (bytes.compare(end, kClose.size(), kClose) != 0) return std::nullopt;
      const std::size_t length = end - text;
      if (length >= (std::size_t{1} << 31)) return std::nullopt;
      const std::string_view raw = bytes.substr(text, length);
      const bool references = holds(raw, '&');
      if (references && !decodeXmlReferences(raw, nullptr)) return std::nullopt;
      layout.elements.push_back({text, length, references});
      p = end + kClose.size();
    }
  } else {
    return std::nullopt;
  }

  // The rest of the file, read by the full reader with a marker in the array's place: it must
  // be a dictionary whose value under the key is that marker. Comments, CDATA, processing
  // instructions, references and a second key of that name, which could make a tag of text or
  // the marker not the value that counts, leave it to the full reader.
  const std::string_view before = bytes.substr(kHead.size(), layout.arrayBegin - kHead.size());
  const std::string_view after = bytes.substr(layout.arrayEnd);
  for (std::string_view part : {before, after}) {
    if (holds(part, "<!") || holds(part, "<?") || holds(part, '&')) return std::nullopt;
  }
  if (holds(after, ">" + std::string(key) + "</key")) return std::nullopt;
  std::string cut;
  cut.reserve(layout.arrayBegin + kMarkerArray.size() + after.size());
  cut.append(bytes.substr(0, layout.arrayBegin)).append(kMarkerArray).append(after);
  const auto others = parsePropertyListInPlace(cut);
  if (!others || !others->isDictionary()) return std::nullopt;
  const Value* marker = find(others->asDictionary(), key);
  if (!marker || !marker->isArray() || marker->asArray().size() != 1 ||
      !(marker->asArray()[0] == Value(kMarkerText))) {
    return std::nullopt;
  }
  return layout;
}

}  // namespace

StringArrayViews::StringArrayViews(Array values)
    : values_(std::move(values)), sizeAsRead_(values_->size()) {}

std::optional<StringArrayViews> StringArrayViews::fromWriterForm(std::string& bytes,
                                                                 std::string_view key) {
  const auto layout = writerForm(bytes, key);
  if (!layout) return std::nullopt;
  StringArrayViews out;
  out.slots_.reserve(layout->elements.size());
  for (const auto& e : layout->elements) {
    out.slots_.push_back({static_cast<std::uint32_t>(e.offset),
                          static_cast<std::uint32_t>(e.length), e.references ? 1u : 0u});
  }
  out.sizeAsRead_ = out.slots_.size();
  out.arrayBegin_ = static_cast<std::uint32_t>(layout->arrayBegin);
  out.arrayEnd_ = static_cast<std::uint32_t>(layout->arrayEnd);
  out.bytesSize_ = bytes.size();
  out.bytes_ = std::make_shared<std::string>(std::move(bytes));
  bytes.clear();
  return out;
}

std::optional<StringArrayViews> StringArrayViews::fromBytes(std::string bytes,
                                                            std::string_view key) {
  if (auto views = fromWriterForm(bytes, key)) return views;
  auto value = parsePropertyListEntryInPlace(bytes, key);
  if (!value || !value->isArray()) return std::nullopt;
  return StringArrayViews(std::move(value->asArray()));
}

std::optional<StringArrayViews> StringArrayViews::fromFile(std::string_view path,
                                                           std::string_view key) {
  // A file that is there but could not be read is said, as the other reads of device files say
  // it, so that a host does not take the table it did not get for an empty one.
  try {
    auto bytes = readWholeFile(devicePath(path));
    if (!bytes) {
      if (bytes.error().code != ENOENT) reportFailedRead(path, bytes.error().code);
      return std::nullopt;
    }
    return fromBytes(std::move(*bytes), key);
  } catch (const std::bad_alloc&) {
    reportFailedRead(path, ENOMEM);
    return std::nullopt;
  }
}

Value StringArrayViews::value(std::size_t i) const {
  if (values_) return (*values_)[i];
  std::string scratch;
  const std::string_view t = text(i, scratch);
  return Value(scratch.empty() ? std::string(t) : std::move(scratch));
}

std::string_view StringArrayViews::text(std::size_t i, std::string& scratch) const {
  if (values_) {
    const Value& v = (*values_)[i];
    if (v.isString()) return v.asString();
    scratch = describe(v);
    return scratch;
  }
  const Slot& s = slots_[i];
  if (!s.references) return raw(s);
  scratch.clear();
  decodeXmlReferences(raw(s), &scratch);
  return scratch;
}

std::string StringArrayViews::text(std::size_t i) const {
  std::string scratch;
  const std::string_view t = text(i, scratch);
  return scratch.empty() ? std::string(t) : scratch;
}

bool StringArrayViews::sameElement(std::size_t i, const StringArrayViews& other,
                                   std::size_t j) const {
  if (values_ && other.values_) return (*values_)[i] == (*other.values_)[j];
  if (!values_ && !other.values_) {
    const Slot& a = slots_[i];
    const Slot& b = other.slots_[j];
    if (!a.references && !b.references) return raw(a) == other.raw(b);
  }
  // A text is only ever equal to a text.
  const auto isText = [](const StringArrayViews& array, std::size_t k) {
    return !array.values_ || (*array.values_)[k].isString();
  };
  if (!isText(*this, i) || !isText(other, j)) return false;
  std::string x;
  std::string y;
  return text(i, x) == other.text(j, y);
}

StringArrayViews StringArrayViews::take(std::size_t i) {
  StringArrayViews one;
  one.sizeAsRead_ = sizeAsRead_;
  if (values_) {
    one.values_ = Array{std::move((*values_)[i])};
    values_->erase(values_->begin() + static_cast<std::ptrdiff_t>(i));
    return one;
  }
  one.bytes_ = bytes_;
  one.bytesSize_ = bytesSize_;
  one.arrayBegin_ = arrayBegin_;
  one.arrayEnd_ = arrayEnd_;
  one.slots_.push_back(slots_[i]);
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
  return one;
}

bool StringArrayViews::elementEquals(std::size_t i, const Value& v) const {
  if (values_) return (*values_)[i] == v;
  if (!v.isString()) return false;
  std::string scratch;
  return text(i, scratch) == v.asString();
}

std::optional<std::string> StringArrayViews::withoutLine(std::size_t i, std::string bytes) const {
  if (values_ || !bytes_ || i >= slots_.size() || bytes.size() != bytesSize_) return std::nullopt;
  if (sizeAsRead_ == 1) {
    // The writer writes an empty array as one empty element.
    bytes.replace(arrayBegin_, arrayEnd_ - arrayBegin_, kEmptyArray);
  } else {
    const Slot& s = slots_[i];
    bytes.erase(s.offset - kOpen.size(), kOpen.size() + s.length + kClose.size());
  }
  return bytes;
}

std::string StringArrayViews::releaseBytes() {
  if (!bytes_) return {};
  std::string out = bytes_.use_count() == 1 ? std::move(*bytes_) : *bytes_;
  bytes_.reset();
  return out;
}

}  // namespace platform
