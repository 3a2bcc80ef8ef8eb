// The command line of the Linux program, as the GNU coding standards ask:
// long options through getopt_long (unambiguous prefixes, "--" ending the
// options), --help (or -h, as GTK and Qt programs take it) and --version on
// standard output, --scale N for the whole-number scale, anything else an
// error that names the argument safely and points to --help.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace command_line {

enum class Action : unsigned char {
  Run,         // no arguments: open the window
  Help,        // print HelpText() and exit 0
  Version,     // print VersionText() and exit 0
  UsageError,  // print `error` on stderr and exit kUsageError
};

struct Parsed {
  Action action = Action::Run;
  std::string error;         // for UsageError: the lines for stderr, each ending "\n"
  std::optional<int> scale;  // --scale N, the last one given
};

// GNU's convention: 2 for a command line the program does not understand.
inline constexpr int kUsageError = 2;

// Reads argv with getopt_long; argv may be reordered. --version ends the
// reading: what follows it is ignored, as GNU asks. --help reads on, so that
// a bad argument after it is still reported.
Parsed Parse(int argc, char** argv);

std::string HelpText();
std::string VersionText();

// Writes `text` to `out` and flushes it; false when any of it could not be
// written (a closed pipe, a full disk, /dev/full).
bool WriteAll(std::FILE* out, const std::string& text);

// What main() does with the command line: the exit status when it is to end
// here (help, version, an error, a failed write), or -1 to run the program,
// with SKIVORA_SCALE set to --scale's N when one was given (so the option
// wins over the variable, and every host reads it where it reads the
// variable).
int Handle(int argc, char** argv);

}  // namespace command_line
