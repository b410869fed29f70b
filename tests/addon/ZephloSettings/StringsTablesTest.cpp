// Every translation is whole: each .strings table of a language has every key of the English
// table of the same name and no key the English one lacks, in every bundle that ships
// localisations (the source folders and the staged tree alike). A text added to English without
// its translation fails here instead of showing in English on a German device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/plist/StringsFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

namespace fs = std::filesystem;

std::optional<std::set<std::string>> keysOf(const fs::path& table) {
  auto parsed = platform::parseStringsText(bytesOf(table));
  if (!parsed) return std::nullopt;
  std::set<std::string> keys;
  for (const auto& [key, value] : *parsed) keys.insert(key);
  return keys;
}

// What is missing or extra in the localisations of one resources folder (the folder that holds
// en.lproj, de.lproj, ...), one line each.
std::vector<std::string> translationGaps(const fs::path& resources) {
  std::vector<std::string> gaps;
  const fs::path english = resources / "en.lproj";
  std::vector<fs::path> languages;
  for (const auto& entry : fs::directory_iterator(resources)) {
    if (entry.is_directory() && entry.path().extension() == ".lproj" && entry.path() != english)
      languages.push_back(entry.path());
  }
  std::sort(languages.begin(), languages.end());
  if (!fs::is_directory(english)) {
    if (!languages.empty()) gaps.push_back(resources.string() + ": no en.lproj to translate from");
    return gaps;
  }
  for (const auto& entry : fs::directory_iterator(english)) {
    if (entry.path().extension() != ".strings") continue;
    const auto name = entry.path().filename();
    const auto englishKeys = keysOf(entry.path());
    if (!englishKeys) {
      gaps.push_back(entry.path().string() + " is not a strings table");
      continue;
    }
    for (const auto& language : languages) {
      const fs::path table = language / name;
      const std::string shown = language.filename().string() + "/" + name.string();
      if (!fs::exists(table)) {
        gaps.push_back(shown + " is missing");
        continue;
      }
      const auto keys = keysOf(table);
      if (!keys) {
        gaps.push_back(shown + " is not a strings table");
        continue;
      }
      for (const auto& key : *englishKeys) {
        if (!keys->count(key)) gaps.push_back(shown + " lacks \"" + key + "\"");
      }
      for (const auto& key : *keys) {
        if (!englishKeys->count(key))
          gaps.push_back(shown + " has \"" + key + "\", which en lacks");
      }
    }
  }
  for (const auto& language : languages) {
    for (const auto& entry : fs::directory_iterator(language)) {
      if (entry.path().extension() == ".strings" && !fs::exists(english / entry.path().filename()))
        gaps.push_back(language.filename().string() + "/" + entry.path().filename().string() +
                       " has no English table");
    }
  }
  return gaps;
}

// Every folder below `top` that holds .lproj folders.
std::set<fs::path> resourceFolders(const fs::path& top) {
  std::set<fs::path> folders;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && it->path().extension() == ".lproj") {
      folders.insert(it->path().parent_path());
      it.disable_recursion_pending();
    }
  }
  return folders;
}

void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(StringsTablesTest, AGapIsNamedEachWay) {
  TempDir dir;
  const fs::path r = dir.path();
  put(r / "en.lproj/Localizable.strings", "\"Enabled\" = \"Enabled\";\n\"Sound\" = \"Sound\";\n");
  put(r / "en.lproj/Alerts.strings", "\"OK\" = \"OK\";\n");
  put(r / "de.lproj/Localizable.strings", "\"Enabled\" = \"Aktiviert\";\n\"Extra\" = \"Mehr\";\n");
  put(r / "de.lproj/Alerts.strings", "\"OK\" = \"OK\"\n");  // no semicolon: unusable
  put(r / "fr.lproj/Localizable.strings", "\"Enabled\" = \"Activé\";\n\"Sound\" = \"Son\";\n");
  put(r / "fr.lproj/Other.strings", "\"A\" = \"B\";\n");
  auto gaps = translationGaps(r);
  std::sort(gaps.begin(), gaps.end());
  EXPECT_EQ(gaps, (std::vector<std::string>{
                      "de.lproj/Alerts.strings is not a strings table",
                      "de.lproj/Localizable.strings has \"Extra\", which en lacks",
                      "de.lproj/Localizable.strings lacks \"Sound\"",
                      "fr.lproj/Alerts.strings is missing",
                      "fr.lproj/Other.strings has no English table",
                  }));
}

TEST(StringsTablesTest, EveryTranslationHasEveryEnglishKeyAndNoOther) {
  std::set<fs::path> folders;
  for (const char* deliverable :
       {"ZephloSettings", "ZephloCC", "ZephloSwitch", "ZephloActivator"}) {
    const auto found = resourceFolders(fs::path(ZEPHLO_SOURCE_DIR) / deliverable);
    folders.insert(found.begin(), found.end());
  }
  const auto staged = resourceFolders(ZEPHLO_STAGED_DEVICE);
  folders.insert(staged.begin(), staged.end());
  // The settings bundle's, in the source and as staged, at least.
  EXPECT_GE(folders.size(), 2u);
  for (const auto& folder : folders) {
    for (const auto& gap : translationGaps(folder)) ADD_FAILURE() << folder.string() << ": " << gap;
  }
}

}  // namespace
}  // namespace zephlo::test
