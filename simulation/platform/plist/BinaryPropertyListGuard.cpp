#include "platform/plist/BinaryPropertyListGuard.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/plist/BinaryPropertyListFormat.h"
#include "platform/plist/PropertyListCodec.h"

namespace platform {
namespace {

constexpr std::size_t kHeaderSize = 8;
using bplist::bigEndian;
using bplist::kTrailerSize;

bool isAscii(const unsigned char* p, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) {
    if (p[i] >= 0x80) return false;
  }
  return true;
}

// Big-endian UTF-16 in which every high surrogate is followed by a low one and every low one
// follows a high one.
bool isPairedUtf16(const unsigned char* p, std::uint64_t units) {
  for (std::uint64_t i = 0; i < units; ++i) {
    const unsigned hi = p[2 * i];
    if (hi < 0xD8 || hi > 0xDF) continue;
    if (hi >= 0xDC || i + 1 == units) return false;
    const unsigned next = p[2 * i + 2];
    if (next < 0xDC || next > 0xDF) return false;
    ++i;
  }
  return true;
}

bool isUid32(const unsigned char* p, std::size_t width) {
  for (std::size_t i = 0; i + 4 < width; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

struct Reader {
  std::string_view bytes;
  std::size_t offsetTableStart = 0;
  unsigned offsetSize = 0;
  unsigned refSize = 0;
  std::uint64_t objects = 0;

  const unsigned char* at(std::size_t i) const {
    return reinterpret_cast<const unsigned char*>(bytes.data()) + i;
  }
  // Where object `ref` starts; false when the reference or its offset is out of bounds.
  bool offsetOf(std::uint64_t ref, std::size_t& out) const {
    if (ref >= objects) return false;
    const std::uint64_t off = bigEndian(at(offsetTableStart + ref * offsetSize), offsetSize);
    if (off < kHeaderSize || off >= offsetTableStart) return false;
    out = static_cast<std::size_t>(off);
    return true;
  }
  // An object's count (low nibble, or the integer that follows when it is 0xF) and where its
  // contents start; false when any of it lies outside the object area.
  bool count(std::size_t off, std::uint64_t& n, std::size_t& contents) const {
    const unsigned low = *at(off) & 0x0F;
    contents = off + 1;
    if (low != 0x0F) {
      n = low;
      return true;
    }
    if (contents >= offsetTableStart) return false;
    const unsigned char marker = *at(contents);
    if ((marker & 0xF0) != 0x10) return false;
    const std::size_t width = std::size_t{1} << (marker & 0x0F);
    if (width > 8 || contents + 1 + width > offsetTableStart) return false;
    n = bigEndian(at(contents + 1), width);
    contents += 1 + width;
    return true;
  }
  bool fits(std::size_t start, std::uint64_t length) const {
    return start <= offsetTableStart && length <= offsetTableStart - start;
  }
};

}  // namespace

bool binaryPropertyListIsSafe(std::string_view bytes) {
  if (bytes.size() < kHeaderSize + kTrailerSize || !bytes.starts_with("bplist00")) return false;
  Reader r{bytes};
  const auto* trailer = r.at(bytes.size() - kTrailerSize);
  r.offsetSize = trailer[6];
  r.refSize = trailer[7];
  r.objects = bigEndian(trailer + 8, 8);
  const std::uint64_t top = bigEndian(trailer + 16, 8);
  const std::uint64_t tableStart = bigEndian(trailer + 24, 8);
  if (r.offsetSize < 1 || r.offsetSize > 8 || r.refSize < 1 || r.refSize > 8) return false;
  if (r.objects == 0 || top >= r.objects) return false;
  const std::size_t tableEnd = bytes.size() - kTrailerSize;
  if (tableStart < kHeaderSize || tableStart > tableEnd) return false;
  if (r.objects > (tableEnd - tableStart) / r.offsetSize) return false;
  r.offsetTableStart = static_cast<std::size_t>(tableStart);

  // Every object once (the file may share objects and may even loop): check its bounds, note its
  // children, and add up, children first, how many nodes and how deep the tree it stands for is.
  // Shared objects count each time they are used, as a reader that follows them would.
  enum State : unsigned char { Unseen, Open, Done };
  struct Node {
    std::uint64_t size = 0;
    int height = 0;
    State state = Unseen;
  };
  std::vector<Node> nodes(static_cast<std::size_t>(r.objects));
  struct Frame {
    std::uint64_t ref;
    std::size_t contents;
    std::uint64_t refs;
    std::uint64_t next;  // the next child to visit
    std::uint64_t keys;  // a dictionary's first `keys` children are its keys
  };
  std::uint64_t totalRefs = 0;
  std::vector<Frame> stack;
  stack.reserve(16);

  // Checks an object and pushes it when it has children; false when it is malformed.
  auto open = [&](std::uint64_t ref) -> bool {
    std::size_t off = 0;
    if (!r.offsetOf(ref, off)) return false;
    const unsigned type = *r.at(off) >> 4;
    const unsigned low = *r.at(off) & 0x0F;
    std::uint64_t n = 0;
    std::size_t contents = 0;
    switch (type) {
      case 0x0:  // null and the booleans; fill is padding, no object
        if (low != 0x0 && low != 0x8 && low != 0x9) return false;
        break;
      case 0x1:  // integer of 2^low bytes
        if (low > 4 || !r.fits(off + 1, std::uint64_t{1} << low)) return false;
        break;
      case 0x2:  // real: a float or a double
        if ((low != 2 && low != 3) || !r.fits(off + 1, std::uint64_t{1} << low)) return false;
        break;
      case 0x3:  // date: an 8-byte real
        if (low != 0x3 || !r.fits(off + 1, 8)) return false;
        break;
      case 0x4:  // data
        if (!r.count(off, n, contents) || !r.fits(contents, n)) return false;
        break;
      case 0x5:  // ASCII text: 7-bit bytes only
        if (!r.count(off, n, contents) || !r.fits(contents, n) || !isAscii(r.at(contents), n))
          return false;
        break;
      case 0x6:  // UTF-16 text, its surrogates in pairs
        if (!r.count(off, n, contents) || n > (std::uint64_t{1} << 62) ||
            !r.fits(contents, n * 2) || !isPairedUtf16(r.at(contents), n))
          return false;
        break;
      case 0x8:  // UID of low+1 bytes, a number of at most 32 bits
        if (!r.fits(off + 1, low + 1) || !isUid32(r.at(off + 1), low + 1)) return false;
        break;
      case 0xA:    // array
      case 0xD: {  // dictionary: n keys, then n values
        if (!r.count(off, n, contents)) return false;
        const std::uint64_t refs = type == 0xD ? n * 2 : n;
        if (n > (std::uint64_t{1} << 40) || !r.fits(contents, refs * r.refSize)) return false;
        // Built in place: a frame made aside and copied in stalls on the copy.
        Frame& frame = stack.emplace_back();
        frame.ref = ref;
        frame.contents = contents;
        frame.refs = refs;
        frame.next = 0;
        frame.keys = type == 0xD ? n : 0;
        totalRefs += refs;
        nodes[ref].state = Open;
        return true;
      }
      default:
        return false;
    }
    // A leaf: done at once, one node high zero.
    nodes[ref].size = 1;
    nodes[ref].state = Done;
    return true;
  };
  // Dictionary keys are texts.
  auto isText = [&](std::uint64_t ref) {
    std::size_t off = 0;
    if (!r.offsetOf(ref, off)) return false;
    const unsigned type = *r.at(off) >> 4;
    return type == 0x5 || type == 0x6;
  };

  if (!open(top)) return false;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.refs) {
      const std::uint64_t child = bigEndian(r.at(f.contents + f.next * r.refSize), r.refSize);
      ++f.next;
      if (child >= r.objects) return false;
      if (f.next <= f.keys && !isText(child)) return false;
      const State seen = nodes[child].state;
      if (seen == Open) return false;  // a loop: the tree would never end
      if (seen == Unseen && !open(child)) return false;
      continue;
    }
    // All children done: this object's totals.
    std::uint64_t total = 1;
    int deepest = 0;
    for (std::uint64_t i = 0; i < f.refs; ++i) {
      const Node& child = nodes[bigEndian(r.at(f.contents + i * r.refSize), r.refSize)];
      total += child.size;
      if (total > kMaxBinaryPropertyListNodes) return false;
      deepest = std::max(deepest, child.height + 1);
    }
    if (deepest > kMaxPropertyListDepth) return false;
    Node& node = nodes[f.ref];
    node.size = total;
    node.height = deepest;
    node.state = Done;
    stack.pop_back();
  }
  // Writers share texts, numbers and the like, but not whole containers: the tree a real file
  // stands for has about one node per reference it holds. Far more means containers used over
  // and over, which would make a reader's memory grow far beyond the file's size.
  return nodes[top].size <= 2 * totalRefs + 64;
}

}  // namespace platform
