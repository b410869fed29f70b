#include "platform/plist/BinaryPropertyList.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/TextEncoding.h"
#include "platform/plist/BinaryPropertyListFormat.h"
#include "platform/plist/BinaryPropertyListGuard.h"

namespace platform {
namespace {

using bplist::bigEndian;
using bplist::kTrailerSize;

// Walks a file the guard has passed: every offset, count and reference is known to be in
// bounds and of a readable kind, so nothing here checks them again.
class Reader {
 public:
  explicit Reader(std::string_view bytes)
      : p_(reinterpret_cast<const unsigned char*>(bytes.data())) {
    const unsigned char* trailer = p_ + bytes.size() - kTrailerSize;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    top_ = bigEndian(trailer + 16, 8);
    table_ = p_ + bigEndian(trailer + 24, 8);
  }

  std::uint64_t top() const { return top_; }

  Value object(std::uint64_t ref) const {
    const unsigned char* o = p_ + bigEndian(table_ + ref * offsetSize_, offsetSize_);
    const unsigned type = *o >> 4;
    const unsigned low = *o & 0x0F;
    switch (type) {
      case 0x0:
        if (low == 0x0) return Value(Null{});
        return Value(low == 0x9);
      case 0x1: {
        // 1, 2 and 4 bytes are unsigned and 8 bytes the signed 64 bits. 16 bytes are the signed
        // 128 bits, the form of values above INT64_MAX (high half zero).
        const std::size_t width = std::size_t{1} << low;
        if (width == 16) return integer128(bigEndian(o + 1, 8), bigEndian(o + 9, 8));
        const std::uint64_t bits = bigEndian(o + 1, width);
        return width == 8 ? Value(static_cast<std::int64_t>(bits)) : Value(bits);
      }
      case 0x2:
        return Value(real(o + 1, low));
      case 0x3:
        return Value(Date{real(o + 1, 3)});
      case 0x4: {
        auto [n, contents] = count(o);
        return Value(Data{std::string(reinterpret_cast<const char*>(contents), n)});
      }
      case 0x5: {
        auto [n, contents] = count(o);
        return Value(std::string(reinterpret_cast<const char*>(contents), n));
      }
      case 0x6: {
        auto [n, contents] = count(o);
        return Value(utf16(contents, n));
      }
      case 0x8: {
        // The guard lets through only numbers of 32 bits, whatever the width: its last 4 bytes.
        const std::size_t width = low + 1;
        const std::size_t used = width < 4 ? width : 4;
        return Value(Uid{static_cast<std::uint32_t>(bigEndian(o + 1 + width - used, used))});
      }
      case 0xA: {
        auto [n, refs] = count(o);
        Array out;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) out.push_back(object(refAt(refs, i)));
        return Value(std::move(out));
      }
      default: {  // 0xD, a dictionary
        auto [n, refs] = count(o);
        Dictionary out;
        for (std::size_t i = 0; i < n; ++i) {
          // A repeated key keeps the later value.
          out.insert_or_assign(text(refAt(refs, i)), object(refAt(refs, n + i)));
        }
        return Value(std::move(out));
      }
    }
  }

  // The value under `key` of the dictionary `ref`; nothing when absent.
  std::optional<Value> entry(std::uint64_t ref, std::string_view key) const {
    const unsigned char* o = p_ + bigEndian(table_ + ref * offsetSize_, offsetSize_);
    if ((*o >> 4) != 0xD) return std::nullopt;
    auto [n, refs] = count(o);
    // The last occurrence wins, as in a full read.
    for (std::size_t i = n; i-- > 0;) {
      if (text(refAt(refs, i)) == key) return object(refAt(refs, n + i));
    }
    return std::nullopt;
  }

 private:
  std::uint64_t refAt(const unsigned char* refs, std::size_t i) const {
    return bigEndian(refs + i * refSize_, refSize_);
  }

  std::pair<std::size_t, const unsigned char*> count(const unsigned char* o) const {
    const unsigned low = *o & 0x0F;
    if (low != 0x0F) return {low, o + 1};
    const std::size_t width = std::size_t{1} << (o[1] & 0x0F);
    return {static_cast<std::size_t>(bigEndian(o + 2, width)), o + 2 + width};
  }

  static double real(const unsigned char* p, unsigned low) {
    if (low == 2) {
      const auto bits = static_cast<std::uint32_t>(bigEndian(p, 4));
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    const std::uint64_t bits = bigEndian(p, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  std::string text(std::uint64_t ref) const {
    const unsigned char* o = p_ + bigEndian(table_ + ref * offsetSize_, offsetSize_);
    auto [n, contents] = count(o);
    if ((*o >> 4) == 0x6) return utf16(contents, n);
    return std::string(reinterpret_cast<const char*>(contents), n);
  }

  // A signed 128-bit integer: exactly the number when it lies in -2^63 to 2^64-1, else the
  // nearest end marked as past the range (Value::integerPastRange).
  static Value integer128(std::uint64_t high, std::uint64_t low) {
    if (high == 0) return Value(low);
    if (high == UINT64_MAX && low >= (std::uint64_t{1} << 63)) {
      return Value(static_cast<std::int64_t>(low));
    }
    return Value::integerPastRange((high >> 63) == 0);
  }

  static std::string utf16(const unsigned char* p, std::size_t units) {
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
      std::uint32_t c = static_cast<std::uint32_t>(bigEndian(p + 2 * i, 2));
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
        const auto next = static_cast<std::uint32_t>(bigEndian(p + 2 * i + 2, 2));
        if (next >= 0xDC00 && next < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
          ++i;
        }
      }
      appendUtf8(out, c);  // the guard lets no unpaired surrogate through
    }
    return out;
  }

  const unsigned char* p_;
  const unsigned char* table_;
  unsigned offsetSize_ = 0;
  unsigned refSize_ = 0;
  std::uint64_t top_ = 0;
};

}  // namespace

std::optional<Value> parseBinaryPropertyList(std::string_view bytes) {
  if (!binaryPropertyListIsSafe(bytes)) return std::nullopt;
  Reader reader(bytes);
  return reader.object(reader.top());
}

std::optional<Value> parseBinaryPropertyListEntry(std::string_view bytes, std::string_view key) {
  if (!binaryPropertyListIsSafe(bytes)) return std::nullopt;
  Reader reader(bytes);
  return reader.entry(reader.top(), key);
}

}  // namespace platform
