// Writes the seed corpora of the fuzz targets: small, real-looking inputs of each kind, XML as
// this system writes it, binary as libplist writes it, and hand-written forms the writers never
// produce (comments, CDATA, references, a DOCTYPE, bare values, the old text form, UTF-16).
//
//   cmake --build build --target fuzz_seeds && build/bin/fuzz_seeds fuzz/corpus
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "platform/plist/PropertyListCodec.h"
#include "prefcontract/PreferenceKeys.h"
#include "tests/support/LibplistReference.h"

namespace {

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Value;

// Set by main from its argument before the first write, and read by write for each seed.
std::filesystem::path outRoot;

// Creates the target's folder when needed. Truncating lets a rerun replace seeds of the same name,
// and binary mode keeps line endings and NULs as given.
void write(const std::string& target, const std::string& name, std::string_view bytes) {
  const auto dir = outRoot / target;
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives the key's position, which keyOf in the pane_write target turns back into a name.
// Reordering the key table changes what existing seeds mean, so they must then be written again.
// The position travels in one byte, so the table has to stay at 255 keys or fewer.
std::uint8_t keyIndex(std::string_view name) {
  for (std::size_t i = 0; i < zephlo::kPreferenceKeys.size(); ++i) {
    if (zephlo::kPreferenceKeys[i].name == name) return static_cast<std::uint8_t>(i);
  }
  return static_cast<std::uint8_t>(zephlo::kPreferenceKeys.size());  // a key no pane knows
}

// The pane_write target's input: key, kind, payload length, payload, existing file.
std::string paneInput(std::string_view key, std::uint8_t kind, std::string_view payload,
                      std::string_view file) {
  std::string out;
  out += static_cast<char>(keyIndex(key));
  out += static_cast<char>(kind);
  // Low byte first, as the target reads it: a payload of 300 bytes (0x012C) gives 2C 01. Two bytes
  // carry at most 65535; with a longer payload the target would take its tail for the existing
  // file.
  out += static_cast<char>(payload.size() & 0xFF);
  out += static_cast<char>(payload.size() >> 8);
  out += payload;
  out += file;
  return out;
}

// Copies the number in the machine's own byte order, which matches the target's fromBytes as long
// as both run on the same kind of machine.
std::string bytesOf(double d) {
  std::string s(sizeof d, '\0');
  std::memcpy(s.data(), &d, sizeof d);
  return s;
}

// With two overloads, a plain int argument would be ambiguous, so callers spell out std::int64_t.
std::string bytesOf(std::int64_t i) {
  std::string s(sizeof i, '\0');
  std::memcpy(s.data(), &i, sizeof i);
  return s;
}

// Starts with the little-endian BOM, then puts a zero byte after each character. That is right for
// ASCII alone: the two UTF-8 bytes of an accented letter would become two wrong characters.
std::string utf16le(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// ASCII as big-endian UTF-16 without a BOM, as only XML's "<?" lets a reader tell it.
std::string utf16beWithoutBom(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += '\0';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // The corpus folder is the one argument; anything else prints the usage and exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  outRoot = argv[1];

  // Mixes value types with text that needs escaping in XML and a key outside the pane's table. The
  // data gets an explicit length of 5 because it begins with a NUL, where a C string would end.
  const Value domain = Dictionary{
      {"enabled", true},
      {"sound", false},
      {"bannerAction", 1},
      {"scrollSize", 412.5},
      {"whiteList1", "Home Wi-Fi"},
      {"blackList2", "Caf\xC3\xA9 <Guest> & Co"},
      {"reflesh", true},
      {"keyNoPaneKnows", Data{std::string("\x00\x01\xFEzz", 5)}},
      {"lastSeen", Date{787654321.0}},
  };
  // Texts that a careless reader would alter: quotes, a CRLF inside an entry, non-ASCII letters,
  // outer spaces and an empty entry.
  const Value history = Dictionary{
      {"History", Array{
                      "2026-12-18 09:14 Joined \"Home Wi-Fi\"",
                      "2026-12-18 12:02 Left Home Wi-Fi\r\nJoined \xE6\x9D\xB1\xE4\xBA\xAC Free",
                      "  leading and trailing spaces  ",
                      "",
                  }}};
  const Value trust = Dictionary{
      {"da39a3ee5e6b4b0d3255bfef95601890afd80709", true},
      {"2fd4e1c67a2d28fced849ee1bb76e7391b93eb12", false},
  };
  const Value organizer = Dictionary{{"ShowTweaks", true}, {"TweaksName", "My Tweaks"}};
  // Values at the edges of their types: both ends of the 64-bit range, negative zero, a subnormal
  // real, NaN, an infinity and the earliest date PlistOracle lets XML hold. The lowest integer is
  // written as a subtraction because its magnitude does not fit a signed literal. Being an array,
  // this also serves below as an existing file that is no preference dictionary.
  const Value mixed = Array{
      std::int64_t{-9223372036854775807 - 1},
      std::int64_t{9223372036854775807},
      0,
      -0.0,
      1e-310,
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::infinity(),
      Date{-63113904000.0},
      Date{0.5},
      Data{std::string(200, '\x5a')},
      Dictionary{{"nested", Array{Array{Dictionary{}}, Array{}}}},
  };

  // plist: both forms of each file the system reads, then hand-written XML, the text form and
  // UTF-16.
  for (const auto& [name, v] : {std::pair<const char*, const Value&>{"domain", domain},
                                {"history", history},
                                {"trustlist", trust},
                                {"organizer", organizer},
                                {"mixed", mixed}}) {
    write("plist", std::string(name) + ".xml", platform::serializeXml(v));
    write("plist", std::string(name) + ".bin", platform::binaryPlist(v));
  }
  // A UID only the binary form can hold, and a date before the reference date with a fraction.
  write("plist", "uid.bin",
        platform::serializeBinaryWithLibplist(
            Dictionary{{"$top", platform::Uid{7}}, {"when", Date{-86399.75}}}));
  // Of the 300 elements, 100 are distinct integers (0, 3, ... 297) and 200 are the same text,
  // which appears once more under "again". This gives a binary writer the chance to point many
  // references at one object.
  Array many;
  for (int i = 0; i < 300; ++i) many.push_back(i % 3 ? Value("repeated") : Value(i));
  write("plist", "shared-refs.bin",
        platform::binaryPlist(Dictionary{{"many", many}, {"again", "repeated"}}));
  // Puts many forms in one file: CDATA, numeric and named references, a hexadecimal integer,
  // padded numbers, fractional seconds and data broken over lines. &nbsp; is not among XML's five
  // predefined entities, so it exercises the handling of an undeclared name.
  write("plist", "hand-doctype.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<!-- a comment before the root -->\n"
        "<plist version=\"1.0\"><dict>\n"
        "  <key>a &amp; b</key><string><![CDATA[<not> & markup]]></string>\n"
        "  <key>ref</key><string>&#233;&#xE9;&lt;&gt;&quot;&apos;&nbsp;</string>\n"
        "  <key>hex</key><integer>0x1F</integer>\n"
        "  <key>neg</key><integer> -42 </integer>\n"
        "  <key>real</key><real>+infinity</real>\n"
        "  <key>when</key><date>2026-12-18T09:14:00.25Z</date>\n"
        "  <key>blob</key><data>\n  AAEC\n  /w==\n  </data>\n"
        "  <key>space</key><string> </string>\n"
        "  <key>empty</key><array/>\n"
        "  <key>yes</key><true/><key>no</key><false/>\n"
        "</dict></plist>\n");
  // Here the entity is declared inside the DOCTYPE itself, so the reader meets both a declaration
  // and its use.
  write("plist", "hand-entity.xml",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY e \"expanded\">]>\n"
        "<plist><string>&e;</string></plist>\n");
  // Has neither an XML declaration nor a plist element around the array.
  write("plist", "hand-bare.xml", "<array><string>bare</string><integer>1</integer></array>");
  // Besides quoted and bare words, this has a comma before the closing parenthesis, several kinds
  // of escape and a key, `short`, with no value.
  write("plist", "hand-text.plist",
        "// the old text form\n"
        "{ enabled = NO; whiteList1 = \"Home Wi-Fi\"; scrollSize = 300;\n"
        "  list = (a, 'b c', <0fbd 7700>, { k = v; }, ); /* comment */\n"
        "  esc = \"\\n\\U20ac\\101\\\"\"; short; }\n");
  // Key and value pairs at the top level, with no braces around them.
  write("plist", "hand-strings-form.plist", "a = b; \"c\" = (d, e); f; g = <00>;\n");
  // Kept in ASCII, with the accented letter as a reference, because both UTF-16 helpers widen one
  // byte at a time.
  const std::string xml16 =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
      "<plist version=\"1.0\"><dict><key>enabled</key><false/>"
      "<key>name</key><string>caf&#xE9;</string></dict></plist>\n";
  write("plist", "hand-utf16le.xml", utf16le(xml16));
  write("plist", "hand-utf16be-nobom.xml", utf16beWithoutBom(xml16));

  // pane_write: each kind of value, over each kind of existing file.
  const std::string domainXml = platform::serializeXml(domain);
  // The second argument is the kind that valueOf in the target switches on: 0 removes the key, 1
  // is a boolean, 2 an integer, 3 a real, 4 text, 5 data, 6 a date and 7 a property list.
  write("pane_write", "bool-over-xml", paneInput("enabled", 1, "\x01", domainXml));
  write("pane_write", "text-over-binary",
        paneInput("whiteList1", 4, "Caf\xC3\xA9 Wi-Fi", platform::binaryPlist(domain)));
  write("pane_write", "remove-key", paneInput("bannerAction", 0, "", domainXml));
  // The existing file holds an array, so the target expects a dictionary with scrollSize alone.
  write("pane_write", "real-over-array",
        paneInput("scrollSize", 3, bytesOf(450.0), platform::serializeXml(mixed)));
  write("pane_write", "integer-over-trustlist",
        paneInput("bannerAction", 2, bytesOf(std::int64_t{1}), platform::serializeXml(trust)));
  // An empty file part makes the target remove the file, so the write starts from nothing.
  write("pane_write", "date-no-file", paneInput("lastSeen", 6, bytesOf(1e9), ""));
  write(
      "pane_write", "data-unknown-key",
      paneInput("keyNoPaneKnows", 5, std::string("\x00\xFF", 2), platform::binaryPlist(organizer)));
  // The payload is a whole property list, so a dictionary becomes the key's value, while the
  // existing file is cut off halfway through its XML.
  write("pane_write", "plist-over-damaged",
        paneInput("blackList10", 7, platform::serializeXml(history),
                  domainXml.substr(0, domainXml.size() / 2)));

  // strings: the forms a translator writes.
  const std::string table =
      "/* Root pane */\n"
      "\"Enabled\" = \"Aktiviert\";\n"
      "\"Banner Sound & Vibrate\" = \"Banner-Ton & Vibration\"; // trailing comment\n"
      "\"SSIDCOPY\" = \"Kopiert den Namen \\\"SSID\\\"\\nin die Zwischenablage.\";\n"
      "\"Caf\\U00e9\" = \"\\UD83D\\UDE00 \\101\\t\\\\\";\n"
      "unquotedKey = unquoted.value-1;\n"
      "\"shortForm\";\n"
      "\"Zephlo X\" = \"Zephlo X\";\n";
  // The table includes an escaped surrogate pair, an octal escape, unquoted words and an entry
  // without a value.
  write("strings", "Localizable.strings", table);
  write("strings", "bom.strings", "\xEF\xBB\xBF" + table);
  write("strings", "braced.strings", "{\n  \"a\" = \"b\";\n  c = d;\n}\n");
  // The accented letter is written as an escape, so the text stays ASCII as utf16le needs.
  write("strings", "utf16le.strings", utf16le("\"Open WiFi\" = \"Wi-Fi \\u00f6ffnen\";\n"));

  // deeplink: [flags][the organiser's file], the rows of the link's decision table.
  const auto link = [](bool library, std::string_view file) {
    // The flag is built as a string of length one, since a zero byte taken as a C string would be
    // empty and the flag would be lost.
    return std::string(1, library ? '\x01' : '\x00') + std::string(file);
  };
  write("deeplink", "named-group", link(true, platform::serializeXml(organizer)));
  // The space, #, % and the two bytes of the accented letter have to be escaped, while &, =, / and
  // ? are in the target's list of bytes a query keeps. ShowTweaks is absent, which does not turn
  // the group off.
  write("deeplink", "encoded-name",
        link(true, platform::binaryPlist(Dictionary{{"TweaksName", "Caf\xC3\xA9 #50% a&b=c/d?"}})));
  write("deeplink", "show-false",
        link(true,
             platform::serializeXml(Dictionary{{"ShowTweaks", false}, {"TweaksName", "Ignored"}})));
  // An integer stands where a boolean is usual, with an empty name, for which the target expects
  // "Tweaks" whenever the group rule holds.
  write("deeplink", "show-number",
        link(true, platform::serializeXml(Dictionary{{"ShowTweaks", 0}, {"TweaksName", ""}})));
  // A name that is not text also falls back to "Tweaks".
  write("deeplink", "name-not-text",
        link(true, platform::serializeXml(Dictionary{{"TweaksName", Array{"x"}}})));
  // The file asks for a named group, but with the library flag clear the plain link is expected.
  write("deeplink", "no-library", link(false, platform::serializeXml(organizer)));
  // The input is the flag byte alone: library present, no preference file, so the group is
  // "Tweaks".
  write("deeplink", "no-file", link(true, ""));
  return 0;
}
