// An array of texts under one key of a property-list dictionary file, read without building a
// value for each element.
//
// Files this system writes hold such arrays in one exact form (the XML writer's: one
// "\t\t<string>text</string>" line per element, the dictionary at the top). For that form the
// elements are kept as views into the file's bytes, decoded only when one is asked for, and the
// file less one element is the bytes less that element's line. Every other file (another shape,
// another element type, comments, CDATA, a byte order mark, UTF-16, the binary form, line ends
// with carriage returns, NUL bytes) goes to the full reader, and its elements are kept as the
// values it gives. Either way the elements are what readDictionaryValue (PropertyListFile.h) gives
// under the key: the rest of the file is checked as strictly, and a file that reader refuses
// gives nothing here either.
//
// Not thread-safe beyond the usual rules for values; copies share the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Value.h"

namespace platform {

class __attribute__((visibility("default"))) StringArrayViews {
 public:
  StringArrayViews() = default;
  // Elements of any type, as a reader gave them.
  explicit StringArrayViews(Array values);

  // The array under `key` of the dictionary in `bytes` (a whole file's): nullopt when the bytes
  // are no property list, hold no dictionary, or hold no array under the key.
  static std::optional<StringArrayViews> fromBytes(std::string bytes, std::string_view key);
  // Only the writer's own form: takes the bytes when they are in it; for any other file, which
  // the full reader must read, gives nullopt and leaves them as they are.
  static std::optional<StringArrayViews> fromWriterForm(std::string& bytes, std::string_view key);
  // The same as fromBytes for a device file (DeviceRoot.h); nullopt also when it is missing or
  // unreadable.
  static std::optional<StringArrayViews> fromFile(std::string_view devicePath,
                                                  std::string_view key);

  std::size_t size() const { return values_ ? values_->size() : slots_.size(); }
  bool empty() const { return size() == 0; }

  // Element i as the reader gives it.
  Value value(std::size_t i) const;
  // Element i as a line of text: a text exactly as stored; any other element as describe()
  // writes it. The view lies in the file's bytes, or in `scratch` when the element had to be
  // decoded; it lasts while both do.
  std::string_view text(std::size_t i, std::string& scratch) const;
  std::string text(std::size_t i) const;

  // Whether element i here and element j of `other` are equal values.
  bool sameElement(std::size_t i, const StringArrayViews& other, std::size_t j) const;

  // Takes element i out; the returned array holds it alone.
  StringArrayViews take(std::size_t i);

  // Whether the elements are views into the file's bytes (its form is the writer's own).
  bool viewsBytes() const { return !values_.has_value(); }
  // The whole file's bytes as read (empty unless viewsBytes()).
  std::string_view bytes() const { return bytes_ ? std::string_view(*bytes_) : std::string_view(); }
  // How many elements the file's array held when read.
  std::size_t sizeAsRead() const { return sizeAsRead_; }

  // Whether element i is equal to `v`.
  bool elementEquals(std::size_t i, const Value& v) const;

  // The file's bytes less element i's line: what the writer gives for the file's dictionary with
  // that element removed from the array. `bytes` are the bytes this array was read from, given
  // up by releaseBytes() or a copy; the line is taken out of them in place. nullopt unless
  // viewsBytes() and `bytes` are as long as the bytes read.
  std::optional<std::string> withoutLine(std::size_t i, std::string bytes) const;
  // The bytes read, moved out when no other array shares them (else copied); the elements stay
  // as they are, and withoutLine is all they are good for after it.
  std::string releaseBytes();

 private:
  // An element's text as it lies in the file, references undecoded.
  struct Slot {
    std::uint32_t offset;
    std::uint32_t length : 31;
    std::uint32_t references : 1;  // holds an '&' to decode
  };
  std::string_view raw(const Slot& s) const {
    return std::string_view(bytes_->data() + s.offset, s.length);
  }

  std::shared_ptr<std::string> bytes_;
  std::vector<Slot> slots_;
  std::optional<Array> values_;
  std::size_t sizeAsRead_ = 0;
  std::size_t bytesSize_ = 0;
  // The array's lines: from its opening tag's line to the end of its closing tag's line.
  std::uint32_t arrayBegin_ = 0;
  std::uint32_t arrayEnd_ = 0;
};

}  // namespace platform
