// Tables the tests leave behind, kept for the independent reader: a test that
// ends with a good table calls KeepWrittenTable once the table is closed, and
// the CTest entry xbase_reader_written_tables checks every table kept below
// WrittenTablesRoot() after the test programs have run.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "tests/support/paths.h"

namespace kx::test {

// The folder that holds one sub-folder per test and kept table.
inline std::string WrittenTablesRoot() { return BinaryPath("written_tables"); }

// A name made safe as a folder name: letters, digits, blank, '-', '_' and
// '.'; `keep_slash` keeps '/' as a separator of sub-folders ("." and ".."
// components become "_").
inline std::string SafeFolderName(const std::string& name, bool keep_slash) {
  std::string out;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    bool ok = std::isalnum(u) || c == ' ' || c == '-' || c == '_' || c == '.' || (keep_slash && c == '/');
    out.push_back(ok && u < 0x80 ? c : '_');
  }
  std::string cleaned, part;
  for (size_t i = 0; i <= out.size(); ++i) {
    if (i < out.size() && out[i] != '/') {
      part.push_back(out[i]);
      continue;
    }
    if (part == "." || part == "..") part = "_";
    if (!part.empty()) cleaned += (cleaned.empty() ? "" : "/") + part;
    part.clear();
  }
  return cleaned.empty() ? "_" : cleaned;
}

// Copies the table at `path` (without extension: its .dbf and the .cdx, .fpt
// and .dbt of the same name, in any case of the extension) into
// WrittenTablesRoot()/SUITE.TEST/`label` (a '/' in `label` makes sub-folders),
// replacing what an earlier run kept there. REQUIRES: the table is closed (an
// exclusive open keeps readers out on Windows) and is one the test expects to
// be good.
inline void KeepWrittenTable(const std::string& path, const std::string& label) {
  namespace fs = std::filesystem;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside_tests";
  fs::path from(path);
  fs::path to = fs::path(WrittenTablesRoot()) / SafeFolderName(test, false) / SafeFolderName(label, true);
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::create_directories(to, ec);
  ASSERT_FALSE(ec) << to.string() << ": " << ec.message();
  // Names compare without regard to case: installations copied from Windows
  // spell their files in any case.
  auto lower = [](std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string stem = lower(from.filename().string());
  int copied = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(from.parent_path(), ec)) {
    std::string name = e.path().filename().string();
    if (name.size() != stem.size() + 4 || lower(name).compare(0, stem.size(), stem) != 0) continue;
    std::string ext = lower(name.substr(stem.size()));
    if (ext != ".dbf" && ext != ".cdx" && ext != ".fpt" && ext != ".dbt") continue;
    fs::copy_file(e.path(), to / name, ec);
    ASSERT_FALSE(ec) << e.path().string() << ": " << ec.message();
    copied += ext == ".dbf";
  }
  ASSERT_EQ(copied, 1) << "no table " << path << ".dbf to keep";
}

// Keeps every table below `folder` (any .dbf in any case whose name does not
// start with '_', the updater's backups) under `label`/its relative path.
inline void KeepTablesBelow(const std::string& folder, const std::string& label) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder, ec)) {
    std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.size() < 5 || name[0] == '_') continue;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".dbf") continue;
    fs::path table = e.path().parent_path() / name.substr(0, name.size() - 4);
    std::string relative = table.lexically_relative(folder).generic_string();
    KeepWrittenTable(table.string(), label + "/" + relative);
  }
}

}  // namespace kx::test
