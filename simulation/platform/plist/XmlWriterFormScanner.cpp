#include "platform/plist/XmlWriterFormScanner.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/XmlElementText.h"
#include "platform/plist/XmlForm.h"

namespace platform::xml {
namespace {

// Nearly every file read here was written by writeXmlPropertyList, in one exact form: its header,
// one element per line, tab indentation, the four references it writes (&amp; &lt; &gt; &#13;).
// This scanner reads that form without building pugixml's tree, and gives up at the first byte
// the form would not hold (another header, a comment, CDATA, attributes, a '\r' or a NUL, any
// other reference, a CF$UID key, text it does not take for a value); the full reader then reads
// the file from its start. For a file it does take, it gives what the full reader gives, and
// with `key` it checks every other value just as the full reader does. White space between
// elements may be any mix of spaces, tabs and line feeds, as the full reader drops it there.
// The bytes at which the scanner's text loop stops to look.
struct StopsScan {
  bool v[256];
  constexpr StopsScan() : v() {
    for (unsigned char c : {'<', '&', '\r', '\0'}) v[c] = true;
  }
};
constexpr StopsScan kStopsScan;

class WriterFormScanner {
 public:
  explicit WriterFormScanner(std::string_view text)
      : p_(text.data()), end_(text.data() + text.size()) {}

  // Taken: `out` is what the full reader gives. Not taken: the full reader decides.
  bool document(std::optional<std::string_view> key, std::optional<Value>& out) {
    if (!literal(kHeader)) return false;
    skipSpace();
    if (!key) {
      Value v;
      if (!value<true>(0, v)) return false;
      out = std::move(v);
    } else if (literal("<dict/>")) {
      out.reset();
    } else {
      if (!literal("<dict>") || !dictionaryBody<true>(1, key, out)) return false;
    }
    skipSpace();
    if (!literal("</plist>")) return false;
    skipSpace();
    return p_ == end_;
  }

 private:
  void skipSpace() {
    while (p_ < end_ && (*p_ == '\n' || *p_ == '\t' || *p_ == ' ')) ++p_;
  }

  bool literal(std::string_view s) {
    if (static_cast<std::size_t>(end_ - p_) < s.size()) return false;
    // Tags are a few bytes: compared here rather than by a call to memcmp.
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (p_[i] != s[i]) return false;
    }
    p_ += s.size();
    return true;
  }

  // The text up to the next '<', then `close`. `escaped` tells whether it holds an '&'. False
  // at a '\r' or a NUL, which the full reader would change.
  bool textUntil(std::string_view close, std::string_view& text, bool& escaped) {
    // A local cursor: the compiler cannot keep p_ in a register across the byte loads.
    const char* const start = p_;
    const char* q = start;
    escaped = false;
    for (;;) {
      while (q < end_ && !kStopsScan.v[static_cast<unsigned char>(*q)]) ++q;
      if (q == end_ || *q == '<') break;
      if (*q != '&') return false;  // a '\r' or a NUL
      escaped = true;
      ++q;
    }
    p_ = q;
    text = std::string_view(start, static_cast<std::size_t>(q - start));
    return literal(close);
  }

  // A text's references decoded, the four the writer writes and no other.
  static bool unescape(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    std::size_t from = 0;
    for (;;) {
      const std::size_t amp = text.find('&', from);
      out.append(text, from, amp == std::string_view::npos ? std::string_view::npos : amp - from);
      if (amp == std::string_view::npos) return true;
      const std::string_view rest = text.substr(amp);
      if (rest.starts_with("&amp;")) {
        out += '&';
        from = amp + 5;
      } else if (rest.starts_with("&lt;")) {
        out += '<';
        from = amp + 4;
      } else if (rest.starts_with("&gt;")) {
        out += '>';
        from = amp + 4;
      } else if (rest.starts_with("&#13;")) {
        out += '\r';
        from = amp + 5;
      } else {
        return false;
      }
    }
  }

  // A text element's content after its opening tag, up to and past `close`, decoded.
  bool text(std::string_view close, std::string& out) {
    std::string_view raw;
    bool escaped = false;
    if (!textUntil(close, raw, escaped)) return false;
    if (!escaped) {
      out.assign(raw);
      return true;
    }
    return unescape(raw, out);
  }

  // Checks a text element's content without keeping it.
  bool skipText(std::string_view close) {
    std::string_view raw;
    bool escaped = false;
    if (!textUntil(close, raw, escaped)) return false;
    return !escaped || unescape(raw, scratch_);
  }

  // A scalar's text (no reference in it: none of them is written with one).
  bool plainText(std::string_view close, std::string_view& out) {
    bool escaped = false;
    return textUntil(close, out, escaped) && !escaped;
  }

  // One value at `depth`, p_ at its '<'. Build: into `out`; otherwise only checked.
  template <bool Build>
  bool value(int depth, Value& out) {
    if (depth > kMaxPropertyListDepth || end_ - p_ < 3 || *p_ != '<') return false;
    switch (p_[1]) {
      case 't':
        if (!literal("<true/>")) return false;
        if (Build) out = Value(true);
        return true;
      case 'f':
        if (!literal("<false/>")) return false;
        if (Build) out = Value(false);
        return true;
      case 's': {
        if (!literal("<string>")) return false;
        if (!Build) return skipText("</string>");
        std::string s;
        if (!text("</string>", s)) return false;
        out = Value(std::move(s));
        return true;
      }
      case 'i': {
        std::string_view t;
        if (!literal("<integer>") || !plainText("</integer>", t)) return false;
        auto v = integerOf(t);
        if (!v) return false;
        if (Build) out = std::move(*v);
        return true;
      }
      case 'r': {
        std::string_view t;
        if (!literal("<real>") || !plainText("</real>", t)) return false;
        if (!Build) return realBodyOf(t).has_value();
        auto d = realOf(t);
        if (!d) return false;
        out = Value(*d);
        return true;
      }
      case 'a':
        if (literal("<array/>")) {
          if (Build) out = Value(Array{});
          return true;
        }
        if (!literal("<array>")) return false;
        return arrayBody<Build>(depth + 1, out);
      case 'd':
        if (p_[2] == 'i') {
          if (literal("<dict/>")) {
            if (Build) out = Value(Dictionary{});
            return true;
          }
          if (!literal("<dict>")) return false;
          if (!Build) {
            return dictionaryBody<false>(depth + 1, std::nullopt, unusedEntry_);
          }
          std::optional<Value> built;
          if (!dictionaryBody<true>(depth + 1, std::nullopt, built)) return false;
          out = std::move(*built);
          return true;
        }
        if (literal("<date>")) {
          std::string_view t;
          if (!plainText("</date>", t)) return false;
          auto d = dateOf(std::string(t));
          if (!d) return false;
          if (Build) out = Value(Date{*d});
          return true;
        }
        if (literal("<data>")) {
          std::string_view t;
          if (!plainText("</data>", t)) return false;
          auto d = dataOf(t);
          if (!d) return false;
          if (Build) out = Value(Data{std::move(*d)});
          return true;
        }
        return false;
      default:
        return false;
    }
  }

  // An array's elements at `depth`, past its opening tag and up to and past its closing one.
  template <bool Build>
  bool arrayBody(int depth, Value& out) {
    Array items;
    for (;;) {
      skipSpace();
      if (literal("</array>")) break;
      if (!Build) {
        if (!value<false>(depth, unused_)) return false;
        continue;
      }
      Value v;
      if (!value<true>(depth, v)) return false;
      items.push_back(std::move(v));
    }
    if (Build) out = Value(std::move(items));
    return true;
  }

  // A dictionary's entries at `depth`, past its opening tag and up to and past its closing one.
  // Without `only`: Build makes the whole dictionary into `out`. With it: `out` is the value
  // under that key (the last one, as the full reader keeps), or nothing; the rest is checked.
  template <bool Build>
  bool dictionaryBody(int depth, std::optional<std::string_view> only, std::optional<Value>& out) {
    Dictionary entries;
    std::string key;
    for (;;) {
      skipSpace();
      if (literal("</dict>")) break;
      if (!literal("<key>")) return false;
      std::string_view raw;
      bool escaped = false;
      if (!textUntil("</key>", raw, escaped)) return false;
      std::string_view name = raw;
      if (escaped) {
        if (!unescape(raw, key)) return false;
        name = key;
      }
      // A dictionary of CF$UID alone is a UID: the full reader tells those apart.
      if (name == kUidKey) return false;
      skipSpace();
      if (only) {
        if (name == *only) {
          Value v;
          if (!value<true>(depth, v)) return false;
          out = std::move(v);
        } else if (!value<false>(depth, unused_)) {
          return false;
        }
        continue;
      }
      if (!Build) {
        if (!value<false>(depth, unused_)) return false;
        continue;
      }
      Value v;
      if (!value<true>(depth, v)) return false;
      // Files are written sorted, so the end is the usual place; a repeated key keeps the later
      // value.
      entries.insert_or_assign(entries.end(), std::string(name), std::move(v));
    }
    if (!only && Build) out = Value(std::move(entries));
    return true;
  }

  const char* p_;
  const char* end_;
  std::string scratch_;
  // Where values that are only checked go: nothing is ever put in them.
  Value unused_;
  std::optional<Value> unusedEntry_;
};

}  // namespace

bool scanWriterForm(std::string_view text, std::optional<std::string_view> key,
                    std::optional<Value>& out) {
  return WriterFormScanner(text).document(key, out);
}

}  // namespace platform::xml
