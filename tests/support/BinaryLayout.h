// A binary property list laid out by hand, for files no writer makes: the header, the objects in
// order, the offset table (`offsetSize` bytes an offset), and the trailer, with references of
// `refSize` bytes and the object numbered `top` at the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephlo::test {

inline std::string binaryLayout(const std::vector<std::string>& objects, unsigned offsetSize = 1,
                                unsigned refSize = 1, std::uint64_t top = 0) {
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (const auto& o : objects) {
    offsets.push_back(out.size());
    out += o;
  }
  const std::uint64_t table = out.size();
  auto put = [&](std::uint64_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  for (auto off : offsets) put(off, offsetSize);
  out += std::string(6, '\0');
  out += static_cast<char>(offsetSize);
  out += static_cast<char>(refSize);
  put(objects.size(), 8);
  put(top, 8);
  put(table, 8);
  return out;
}

}  // namespace zephlo::test
