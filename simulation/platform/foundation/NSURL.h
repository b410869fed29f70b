// A URL as text. URLWithString: gives nothing for text that is not a URL (empty, or with
// characters a URL can't hold unencoded: spaces, controls, non-ASCII).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct NSURL {
  std::string absoluteString;
  // The scheme before the first ':', lower-cased; empty when there is none.
  std::string scheme() const;

  static std::optional<NSURL> URLWithString(std::string_view text);
};
