// The Linux program's command line: what each argv does, and what an
// argument from outside looks like when it is echoed.
#include "platform/linux/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/printable.h"

namespace {

using command_line::Action;

command_line::Parsed ParseOf(std::vector<std::string> args) {
  args.insert(args.begin(), "skivora");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return command_line::Parse(static_cast<int>(args.size()), argv.data());
}

std::string ErrorFor(const std::string& first_line) {
  return "skivora: " + first_line + "\nTry 'skivora --help' for more information.\n";
}

TEST(CommandLine, WhatEachArgumentListDoes) {
  const struct {
    std::vector<std::string> args;
    Action action;
    std::string error_line;  // for UsageError
  } cases[] = {
      {{}, Action::Run, ""},
      {{"--"}, Action::Run, ""},
      {{"--help"}, Action::Help, ""},
      {{"--hel"}, Action::Help, ""},
      {{"--h"}, Action::Help, ""},
      {{"--version"}, Action::Version, ""},
      {{"--vers"}, Action::Version, ""},
      // --version ignores what follows it; --help does not.
      {{"--version", "--bogus"}, Action::Version, ""},
      {{"--version", "file.txt"}, Action::Version, ""},
      {{"--help", "--version"}, Action::Help, ""},
      {{"--help", "--bogus"}, Action::UsageError, "unrecognized option '--bogus'"},
      {{"--bogus", "--version"}, Action::UsageError, "unrecognized option '--bogus'"},
      {{"-h"}, Action::UsageError, "unrecognized option '-h'"},
      {{"-v"}, Action::UsageError, "unrecognized option '-v'"},
      {{"file.txt"}, Action::UsageError, "unexpected argument 'file.txt'"},
      // An operand ends the options: what follows is not read as one.
      {{"file.txt", "--version"}, Action::UsageError, "unexpected argument 'file.txt'"},
      {{"--", "--help"}, Action::UsageError, "unexpected argument '--help'"},
      {{"--help=yes"}, Action::UsageError, "option '--help=yes' takes no value"},
      {{"---help"}, Action::UsageError, "unrecognized option '---help'"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const command_line::Parsed parsed = ParseOf(c.args);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.error, c.action == Action::UsageError ? ErrorFor(c.error_line) : "");
  }
}

TEST(CommandLine, HelpEndsWithWhereToReportBugsAndTheHomePage) {
  const std::string help = command_line::HelpText();
  EXPECT_TRUE(help.starts_with("Usage: skivora [--help] [--version]\n")) << help;
  EXPECT_TRUE(
      help.ends_with("Report bugs to: https://example.org/skivora/issues/\n"
                     "Skivora home page: <https://example.org/skivora/>\n"))
      << help;
}

TEST(CommandLine, VersionNamesTheCopyrightAndTheLicences) {
  const std::string version = command_line::VersionText();
  EXPECT_TRUE(version.starts_with("skivora " SKIVORA_TEST_VERSION "\nCopyright (C) 2026 "))
      << version;
  EXPECT_NE(version.find("GNU GPL version 2 or later"), std::string::npos) << version;
  EXPECT_NE(version.find("MIT licence"), std::string::npos) << version;
}

TEST(Printable, EchoesBytesFromOutsideSafely) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain --words=1", "plain --words=1"},
      {"ウィンドウ", "ウィンドウ"},  // valid UTF-8 stays
      {"\xff\xfe", R"(\xff\xfe)"},
      {"a\x1b[2Jb", R"(a\x1b[2Jb)"},  // a terminal's escape sequence, defused
      {"tab\there\n", R"(tab\x09here\x0a)"},
      {"back\\slash", R"(back\\slash)"},
      {"\xc3", R"(\xc3)"},                  // a sequence cut short
      {"\xc0\xaf", R"(\xc0\xaf)"},          // an overlong '/'
      {"\xed\xa0\x80", R"(\xed\xa0\x80)"},  // a surrogate
      {"\xc2\x9b", R"(\xc2\x9b)"},          // C1 control: CSI
      {"\x7f", R"(\x7f)"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable::Echo(c.text), c.shown) << c.shown;
}

TEST(Printable, CutsALongTextAndSaysHowLongItWas) {
  const std::string long_text(120000, 'a');
  EXPECT_EQ(printable::Echo(long_text), std::string(80, 'a') + "... (120000 bytes)");
  EXPECT_EQ(printable::Echo(std::string(80, 'b')), std::string(80, 'b'));
  // Characters, not bytes, are counted.
  std::string kana;
  for (int i = 0; i < 81; ++i) kana += "ア";
  std::string first80;
  for (int i = 0; i < 80; ++i) first80 += "ア";
  EXPECT_EQ(printable::Echo(kana), first80 + "... (243 bytes)");
}

}  // namespace
