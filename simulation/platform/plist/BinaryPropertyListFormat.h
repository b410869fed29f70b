// What the binary property-list reader and its guard both know of the form: the trailer's size
// and how its big-endian offsets, counts and references are read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::bplist {

inline constexpr std::size_t kTrailerSize = 32;

// Offsets and references are one or two bytes wide in nearly every file: those without a loop.
inline std::uint64_t bigEndian(const unsigned char* p, std::size_t n) {
  if (n == 1) return p[0];
  if (n == 2) return (std::uint64_t{p[0]} << 8) | p[1];
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace platform::bplist
