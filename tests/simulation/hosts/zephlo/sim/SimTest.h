// What the tests of zephlo sim share: the sim started on a root, and the rows of the screen it
// sends the page.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace zephlo::test {

// `zephlo sim` on `root` and a port of its own (with `extra` options), which it prints on its
// first line; a fatal failure when it prints none.
inline void startSim(const std::filesystem::path& root, std::unique_ptr<ChildProcess>& sim,
                     int& port, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{"--root", root.string(), "sim", "--port", "0"};
  args.insert(args.end(), extra.begin(), extra.end());
  sim = std::make_unique<ChildProcess>(ZEPHLO_BINARY, args, true);
  auto line = sim->readLine();
  ASSERT_TRUE(line) << "no URL line";
  std::smatch m;
  ASSERT_TRUE(std::regex_search(*line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/)"))) << *line;
  port = std::stoi(m[1]);
}

// Rows of the screen (the "screen" of /api/state and of an action's answer), found by their key
// or their label; null when no row has it.

inline nlohmann::json rowWhere(const nlohmann::json& state, const char* field,
                               const std::string& wanted) {
  for (const auto& section : state["screen"]["sections"]) {
    for (const auto& row : section["rows"]) {
      if (row[field] == wanted) return row;
    }
  }
  return nullptr;
}

inline nlohmann::json rowByKey(const nlohmann::json& state, const std::string& key) {
  return rowWhere(state, "key", key);
}

inline nlohmann::json rowByLabel(const nlohmann::json& state, const std::string& label) {
  return rowWhere(state, "label", label);
}

}  // namespace zephlo::test
