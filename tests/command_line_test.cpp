// The Linux program's command line: what each argv does, and what an
// argument from outside looks like when it is echoed.
#include "platform/linux/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/printable.h"

namespace {

using command_line::Action;

// argv as main() gets it, the strings kept alive beside it.
struct Argv {
  explicit Argv(std::vector<std::string> args) : strings(std::move(args)) {
    strings.insert(strings.begin(), "skivora");
    for (std::string& a : strings) pointers.push_back(a.data());
    pointers.push_back(nullptr);
  }
  [[nodiscard]] int argc() const { return static_cast<int>(strings.size()); }
  std::vector<std::string> strings;
  std::vector<char*> pointers;
};

command_line::Parsed ParseOf(std::vector<std::string> args) {
  Argv argv(std::move(args));
  return command_line::Parse(argv.argc(), argv.pointers.data());
}

std::string ErrorFor(const std::string& first_line) {
  return "skivora: " + first_line + "\nTry 'skivora --help' for more information.\n";
}

TEST(CommandLine, WhatEachArgumentListDoes) {
  const struct {
    std::vector<std::string> args;
    Action action;
    std::string error_line;  // for UsageError
    std::optional<int> scale;
  } cases[] = {
      {{}, Action::Run, "", {}},
      {{"--"}, Action::Run, "", {}},
      {{"--help"}, Action::Help, "", {}},
      {{"--hel"}, Action::Help, "", {}},
      {{"--h"}, Action::Help, "", {}},
      {{"-h"}, Action::Help, "", {}},
      {{"--version"}, Action::Version, "", {}},
      {{"--vers"}, Action::Version, "", {}},
      // --version ignores what follows it; --help does not.
      {{"--version", "--bogus"}, Action::Version, "", {}},
      {{"--version", "file.txt"}, Action::Version, "", {}},
      {{"--help", "--version"}, Action::Help, "", {}},
      {{"-h", "--version"}, Action::Help, "", {}},
      {{"--help", "--bogus"}, Action::UsageError, "unrecognized option '--bogus'", {}},
      {{"-h", "--bogus"}, Action::UsageError, "unrecognized option '--bogus'", {}},
      {{"--bogus", "--version"}, Action::UsageError, "unrecognized option '--bogus'", {}},
      {{"-v"}, Action::UsageError, "unrecognized option '-v'", {}},
      {{"-hv"}, Action::UsageError, "unrecognized option '-hv'", {}},
      {{"file.txt"}, Action::UsageError, "unexpected argument 'file.txt'", {}},
      // An operand ends the options: what follows is not read as one.
      {{"file.txt", "--version"}, Action::UsageError, "unexpected argument 'file.txt'", {}},
      {{"--", "--help"}, Action::UsageError, "unexpected argument '--help'", {}},
      {{"--help=yes"}, Action::UsageError, "option '--help=yes' takes no value", {}},
      {{"---help"}, Action::UsageError, "unrecognized option '---help'", {}},
      // --scale takes what SKIVORA_SCALE takes; the last one given counts.
      {{"--scale", "2"}, Action::Run, "", 2},
      {{"--scale=8"}, Action::Run, "", 8},
      {{"--sc", " 3 "}, Action::Run, "", 3},
      {{"--scale", "2", "--scale", "1"}, Action::Run, "", 1},
      {{"--scale", "2", "--help"}, Action::Help, "", 2},
      {{"--scale", "9"}, Action::UsageError, "--scale=9 is not a whole number from 1 to 8", {}},
      {{"--scale", "0"}, Action::UsageError, "--scale=0 is not a whole number from 1 to 8", {}},
      {{"--scale=1.5"}, Action::UsageError, "--scale=1.5 is not a whole number from 1 to 8", {}},
      {{"--scale="}, Action::UsageError, "--scale= is not a whole number from 1 to 8", {}},
      {{"--scale", "\x1b[2J"},
       Action::UsageError,
       R"(--scale=\x1b[2J is not a whole number from 1 to 8)",
       {}},
      // A bad value is reported even beside --help, as any bad option is.
      {{"--help", "--scale", "x"},
       Action::UsageError,
       "--scale=x is not a whole number from 1 to 8",
       {}},
      {{"--scale"}, Action::UsageError, "option '--scale' requires an argument", {}},
      // The value is the next argument whatever it looks like.
      {{"--scale", "--help"},
       Action::UsageError,
       "--scale=--help is not a whole number from 1 to 8",
       {}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const command_line::Parsed parsed = ParseOf(c.args);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.error, c.action == Action::UsageError ? ErrorFor(c.error_line) : "");
    EXPECT_EQ(parsed.scale, c.scale);
  }
}

TEST(CommandLine, ScaleTakesThePlaceOfTheVariable) {
  // The hosts read SKIVORA_SCALE: --scale sets it, over what was there.
  const struct {
    std::vector<std::string> args;
    const char* before;  // SKIVORA_SCALE before, or unset
    const char* after;
  } cases[] = {
      {{"--scale", "3"}, "7", "3"},
      {{"--scale", "2"}, nullptr, "2"},
      {{"--scale=4"}, "not a number", "4"},
      {{}, "7", "7"},
      {{}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before == nullptr ? "unset" : c.before);
    if (c.before != nullptr) {
      setenv("SKIVORA_SCALE", c.before, 1);
    } else {
      unsetenv("SKIVORA_SCALE");
    }
    Argv argv(c.args);
    EXPECT_EQ(command_line::Handle(argv.argc(), argv.pointers.data()), -1);
    const char* after = std::getenv("SKIVORA_SCALE");
    EXPECT_EQ(std::string(after == nullptr ? "unset" : after),
              std::string(c.after == nullptr ? "unset" : c.after));
  }
  unsetenv("SKIVORA_SCALE");
}

TEST(CommandLine, HelpEndsWithWhereToReportBugsAndTheHomePage) {
  const std::string help = command_line::HelpText();
  EXPECT_TRUE(help.starts_with("Usage: skivora [--scale N] [-h|--help] [--version]\n")) << help;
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
