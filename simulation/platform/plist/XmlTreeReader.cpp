#include "platform/plist/XmlTreeReader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <pugixml.hpp>
#include <utility>

#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/XmlElementText.h"
#include "platform/plist/XmlForm.h"
#include "platform/plist/XmlReferences.h"

namespace platform::xml {
namespace {

enum class Tag { Plist, Dict, Array, Key, String, Integer, Real, True, False, Date, Data, Unknown };

Tag tagOf(const char* name) {
  switch (name[0]) {
    case 'a':
      return std::strcmp(name, "array") == 0 ? Tag::Array : Tag::Unknown;
    case 'd':
      if (std::strcmp(name, "dict") == 0) return Tag::Dict;
      if (std::strcmp(name, "data") == 0) return Tag::Data;
      if (std::strcmp(name, "date") == 0) return Tag::Date;
      return Tag::Unknown;
    case 'f':
      return std::strcmp(name, "false") == 0 ? Tag::False : Tag::Unknown;
    case 'i':
      return std::strcmp(name, "integer") == 0 ? Tag::Integer : Tag::Unknown;
    case 'k':
      return std::strcmp(name, "key") == 0 ? Tag::Key : Tag::Unknown;
    case 'p':
      return std::strcmp(name, "plist") == 0 ? Tag::Plist : Tag::Unknown;
    case 'r':
      return std::strcmp(name, "real") == 0 ? Tag::Real : Tag::Unknown;
    case 's':
      return std::strcmp(name, "string") == 0 ? Tag::String : Tag::Unknown;
    case 't':
      return std::strcmp(name, "true") == 0 ? Tag::True : Tag::Unknown;
    default:
      return Tag::Unknown;
  }
}

// Decodes XML's references in character data, in place (XmlReferences.h says which).
bool decodeReferences(std::string& s) {
  if (s.find('&') == std::string::npos) return true;
  std::string out;
  out.reserve(s.size());
  if (!decodeXmlReferences(s, &out)) return false;
  s = std::move(out);
  return true;
}
// Turns pugixml's tree into values, checking what the tree alone does not: the elements a
// property list may hold, keys and values taking turns in a dictionary, no text between
// elements, and the depth.
class Converter {
 public:
  // `references`: whether the document holds an '&' at all; without one, no text needs
  // decoding or checking.
  explicit Converter(bool references) : references_(references) {}

  // The document's value; with `key`, only the value under that key of a top-level dictionary
  // (nullopt when the top level is no dictionary or lacks it), the rest of the document being
  // checked just as strictly but not built.
  std::optional<Value> document(pugi::xml_node doc, std::optional<std::string_view> key) {
    pugi::xml_node root;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
      switch (n.type()) {
        case pugi::node_doctype:
          // The DOCTYPE is never loaded; one that declares entities is refused outright, so
          // that nothing can expand or be fetched.
          if (std::strstr(n.value(), "<!ENTITY")) return std::nullopt;
          break;
        case pugi::node_element:
          if (root) return std::nullopt;  // a second root
          root = n;
          break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
          if (!isBlank(n.value())) return std::nullopt;
          break;
        default:
          break;
      }
    }
    if (!root) return std::nullopt;
    if (tagOf(root.name()) == Tag::Plist) {
      // <plist> holds exactly one value.
      if (!isBlank(root.value())) return std::nullopt;
      pugi::xml_node only;
      for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (!blankOrElement(n)) return std::nullopt;
        if (n.type() != pugi::node_element) continue;
        if (only) return std::nullopt;
        only = n;
      }
      if (!only || !attributesAreWellFormed(root)) return std::nullopt;
      root = only;
    }
    if (!key) return value<true>(root, 0);
    if (tagOf(root.name()) != Tag::Dict) {
      if (!value<false>(root, 0)) return std::nullopt;
      return std::nullopt;
    }
    return dictionary<true>(root, 0, key);
  }

 private:
  static bool isBlank(const char* s) {
    for (; *s; ++s) {
      if (!isXmlSpace(*s)) return false;
    }
    return true;
  }

  // Inside a container: elements, and text only when it is white space.
  static bool blankOrElement(pugi::xml_node n) {
    switch (n.type()) {
      case pugi::node_element:
        return true;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        return isBlank(n.value());
      default:
        return true;  // comments and processing instructions are not kept
    }
  }

  static bool holdsOnlyText(pugi::xml_node n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) return false;
    }
    return true;
  }

  // The text of an element that holds only text (its pieces around CDATA sections and
  // comments joined, references decoded outside CDATA); false when an element is inside or a
  // reference is malformed.
  bool textOf(pugi::xml_node n, std::string& out) {
    out.assign(n.value());
    if (references_ && !decodeReferences(out)) return false;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      switch (c.type()) {
        case pugi::node_element:
          return false;
        case pugi::node_pcdata:
          if (!references_) {
            out += c.value();
            break;
          }
          piece_.assign(c.value());
          if (!decodeReferences(piece_)) return false;
          out += piece_;
          break;
        case pugi::node_cdata:
          out += c.value();
          break;
        default:
          break;
      }
    }
    return true;
  }

  // Attributes are not kept, but a malformed reference in one is malformed XML all the same.
  bool attributesAreWellFormed(pugi::xml_node n) {
    if (!references_) return true;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      piece_.assign(a.value());
      if (!decodeReferences(piece_)) return false;
    }
    return true;
  }

  // Build: the value; otherwise the same checks with nothing built (a nothing-value on
  // success).
  template <bool Build>
  std::optional<Value> value(pugi::xml_node n, int depth) {
    if (depth > kMaxPropertyListDepth || !attributesAreWellFormed(n)) return std::nullopt;
    const Tag tag = tagOf(n.name());
    switch (tag) {
      case Tag::Dict:
        return dictionary<Build>(n, depth, std::nullopt);
      case Tag::Array:
        return array<Build>(n, depth);
      case Tag::String:
      case Tag::True:
      case Tag::False:
        if (references_) break;
        if (!Build) return holdsOnlyText(n) ? std::optional<Value>(Value()) : std::nullopt;
        if (tag == Tag::String && !n.first_child()) return Value(std::string(n.value()));
        break;
      case Tag::Integer:
      case Tag::Real:
      case Tag::Date:
      case Tag::Data:
        break;
      default:
        return std::nullopt;  // plist, key or an unknown element in a value's place
    }
    if (!textOf(n, text_)) return std::nullopt;
    switch (tag) {
      case Tag::String:
        return Build ? Value(std::move(text_)) : Value();
      case Tag::Integer: {
        auto v = integerOf(text_);
        if (!v) return std::nullopt;
        return Build ? std::move(*v) : Value();
      }
      case Tag::Real: {
        auto d = realOf(text_);
        if (!d) return std::nullopt;
        return Build ? Value(*d) : Value();
      }
      case Tag::True:
        return Build ? Value(true) : Value();
      case Tag::False:
        return Build ? Value(false) : Value();
      case Tag::Date: {
        auto d = dateOf(text_);
        if (!d) return std::nullopt;
        return Build ? Value(Date{*d}) : Value();
      }
      default: {
        auto d = dataOf(text_);
        if (!d) return std::nullopt;
        return Build ? Value(Data{std::move(*d)}) : Value();
      }
    }
  }

  template <bool Build>
  std::optional<Value> array(pugi::xml_node n, int depth) {
    if (!isBlank(n.value())) return std::nullopt;
    Array out;
    if (Build) {
      // Counting first costs a walk of the children and saves every reallocation of a long
      // array, and the moment when both the old and the new storage are held.
      std::size_t elements = 0;
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) ++elements;
      out.reserve(elements);
    }
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (!blankOrElement(c)) return std::nullopt;
      if (c.type() != pugi::node_element) continue;
      auto v = value<Build>(c, depth + 1);
      if (!v) return std::nullopt;
      if (Build) out.push_back(std::move(*v));
    }
    return Build ? Value(std::move(out)) : Value();
  }

  // With `only`, just the value under that key is built (nullopt when absent) and the others
  // are checked.
  template <bool Build>
  std::optional<Value> dictionary(pugi::xml_node n, int depth,
                                  std::optional<std::string_view> only) {
    if (!isBlank(n.value())) return std::nullopt;
    Dictionary out;
    std::optional<Value> found;
    std::string key;
    pugi::xml_node keyNode;
    bool haveKey = false;
    bool onlyCfUid = only && *only == kUidKey;  // every key so far is CF$UID, the one looked for
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (!blankOrElement(c)) return std::nullopt;
      if (c.type() != pugi::node_element) continue;
      if (!haveKey) {
        if (tagOf(c.name()) != Tag::Key || !attributesAreWellFormed(c)) return std::nullopt;
        keyNode = c;
        haveKey = true;
        continue;
      }
      haveKey = false;
      if (only) {
        // A key in one piece without references (the usual case) is compared where it lies.
        bool match = false;
        if (keyNode.first_child() || references_) {
          if (!textOf(keyNode, key)) return std::nullopt;
          match = key == *only;
        } else {
          match = *only == keyNode.value();
        }
        onlyCfUid = onlyCfUid && match;
        if (match) {
          found = value<true>(c, depth + 1);  // a repeated key keeps the later value
          if (!found) return std::nullopt;
        } else if (!value<false>(c, depth + 1)) {
          return std::nullopt;
        }
        continue;
      }
      if (Build || references_ ? !textOf(keyNode, key) : !holdsOnlyText(keyNode)) {
        return std::nullopt;
      }
      auto v = value<Build>(c, depth + 1);
      if (!v) return std::nullopt;
      if (Build) {
        // Files are written sorted, so the end is the usual place; a repeated key keeps the
        // later value, as libplist does.
        out.insert_or_assign(out.end(), std::move(key), std::move(*v));
        key.clear();
      }
    }
    if (haveKey) return std::nullopt;  // a key without a value
    if (only) {
      // A dictionary of CF$UID alone is a UID, which holds no entries.
      if (found && onlyCfUid && uidOf(*found)) return std::nullopt;
      return found;
    }
    if (!Build) return Value();
    if (out.size() == 1 && out.begin()->first == kUidKey) {
      if (auto uid = uidOf(out.begin()->second)) return Value(*uid);
    }
    return Value(std::move(out));
  }

  // The number a dictionary holding only CF$UID stands for: an integer within 32 bits, the
  // range of the platform's UIDs. Any other such dictionary stays a dictionary.
  static std::optional<Uid> uidOf(const Value& v) {
    if (!v.isInteger() || v.isUnsignedInteger()) return std::nullopt;
    const std::int64_t n = v.asInteger();
    if (n < 0 || n > UINT32_MAX) return std::nullopt;
    return Uid{static_cast<std::uint32_t>(n)};
  }

  bool references_;
  std::string text_;
  std::string piece_;
};

// Line ends normalised, CDATA kept, references left as written for the converter to decode and
// check (pugixml keeps a malformed one as text); the DOCTYPE is kept only to be checked. Text that
// is only white space is kept when it is an element's only content (so "<string> </string>" is a
// space) and dropped between elements. Document-level text is kept so that text after the root can
// be refused.
constexpr unsigned kParseOptions = pugi::parse_eol | pugi::parse_cdata | pugi::parse_doctype |
                                   pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata |
                                   pugi::parse_fragment;

// U+FFFD, the replacement character, for a raw NUL byte.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// pugixml ends the document at a NUL byte, which XML forbids but other writers leave in texts.
// One such byte must not make the whole file unreadable (and so replaced at the next write):
// it reads as a replacement character instead.
// The new text is sized once, and a run of NULs is copied byte by byte, so that a file of NULs
// costs in proportion to its size (at the read limit, a fraction of a second).
void replaceNulBytes(std::string& bytes) {
  const auto nuls = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0'));
  std::string out(bytes.size() + nuls * (kReplacementCharacter.size() - 1), '\0');
  const char* from = bytes.data();
  const char* const end = from + bytes.size();
  char* to = out.data();
  while (from < end) {
    const char* nul =
        static_cast<const char*>(std::memchr(from, '\0', static_cast<std::size_t>(end - from)));
    if (!nul) nul = end;
    to = std::copy(from, nul, to);
    for (from = nul; from < end && *from == '\0'; ++from) {
      to = std::copy(kReplacementCharacter.begin(), kReplacementCharacter.end(), to);
    }
  }
  bytes = std::move(out);
}

}  // namespace

// The full reader: pugixml's tree, then the converter.
std::optional<Value> parseByTree(std::string& bytes, std::optional<std::string_view> key) {
  if (bytes.empty()) return std::nullopt;
  if (std::memchr(bytes.data(), '\0', bytes.size())) replaceNulBytes(bytes);
  // Without a '\r' there is no line end to normalise: pugixml then scans texts on its fastest
  // path, for the same result. Without an '&' there is no reference to decode or check.
  unsigned options = kParseOptions;
  if (!std::memchr(bytes.data(), '\r', bytes.size())) options &= ~pugi::parse_eol;
  const bool references = std::memchr(bytes.data(), '&', bytes.size()) != nullptr;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
  // Running out of memory is a failed read, not content that is no property list: a caller
  // must not take it for an empty file and write over it.
  if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
  if (!parsed) return std::nullopt;
  return Converter(references).document(doc, key);
}

}  // namespace platform::xml
