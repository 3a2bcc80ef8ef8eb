#include "platform/linux/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/desktop/display_scale.h"
#include "platform/desktop/printable.h"
#include "project_identity.h"

namespace command_line {
namespace {

// -h is the one short option; the others are long only.
enum Option : int { kHelp = 'h', kVersion = 'v' + 256, kScale = 's' + 256 };

std::string Quoted(std::string_view argument) {
  return "'" + printable::Echo(argument) + "'";
}

Parsed Error(const std::string& what) {
  return {Action::UsageError,
          std::string(project::kCommand) + ": " + what + "\nTry '" + project::kCommand +
              " --help' for more information.\n",
          {}};
}

// The words for an option getopt_long refused: one it does not know, a
// known one given a value, or --scale without one.
std::string Refused(int got, std::string_view argument) {
  if (got == ':') return "option " + Quoted(argument) + " requires an argument";
  if (argument.starts_with("--")) {
    const std::string_view name = argument.substr(2, argument.find('=') - 2);
    if (argument.find('=') != std::string_view::npos && !name.empty() &&
        (std::string_view("help").starts_with(name) ||
         std::string_view("version").starts_with(name))) {
      return "option " + Quoted(argument) + " takes no value";
    }
  }
  return "unrecognized option " + Quoted(argument);
}

}  // namespace

Parsed Parse(int argc, char** argv) {
  static const option kOptions[] = {
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {"scale", required_argument, nullptr, kScale},
      {nullptr, 0, nullptr, 0},
  };
  // "+": stop at the first operand, so that nothing after it is read as an
  // option; ":" and opterr = 0: the messages are ours.
  opterr = 0;
  optind = 0;  // a fresh scan, as glibc documents for a second Parse
  bool help = false;
  std::optional<int> scale;
  for (;;) {
    const int at = optind == 0 ? 1 : optind;
    const int got = getopt_long(argc, argv, "+:h", kOptions, nullptr);
    if (got == -1) break;
    if (got == kHelp) {
      help = true;
    } else if (got == kVersion) {
      return {help ? Action::Help : Action::Version, {}, {}};
    } else if (got == kScale) {
      // The values SKIVORA_SCALE takes, and the same words for one it does
      // not; here it is an error rather than ignored, as for any bad option.
      scale = port::desktop::ParseScale(optarg);
      if (!scale) {
        return Error("--scale=" + printable::Echo(optarg) + " is not a whole number from 1 to " +
                     std::to_string(port::desktop::kMaxScale));
      }
    } else {
      return Error(Refused(got, at < argc ? argv[at] : ""));
    }
  }
  if (optind < argc) return Error("unexpected argument " + Quoted(argv[optind]));
  return {help ? Action::Help : Action::Run, {}, scale};
}

std::string HelpText() {
  return std::string("Usage: ") + project::kCommand +
         " [--scale N] [-h|--help] [--version]\n"
         "Opens a window with a 394 x 375 client area; hold the left mouse button down\n"
         "in it and move the mouse to draw a line pixel by pixel.\n"
         "Esc, X, F9, F12 or the close box end it.\n"
         "\n"
         "      --scale N  show every pixel as an N x N square, N from 1 to 8\n"
         "                 (as SKIVORA_SCALE=N, and in its place)\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "\n"
         "Without --scale, SKIVORA_SCALE=N sets the scale, else the desktop's.\n"
         "SKIVORA_HOST=wayland or x11 chooses the window system (else Wayland where\n"
         "WAYLAND_DISPLAY answers, then X11 on DISPLAY). See skivora(1).\n"
         "\n"
         "Report bugs to: " +
         project::kBugtracker + "\n" + project::kName + " home page: <" + project::kHomepage +
         ">\n";
}

std::string VersionText() {
  return std::string(project::kCommand) + " " + project::kVersion + "\n" + project::kCopyright +
         "\n" + project::kLicence + "\n" +
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

bool WriteAll(std::FILE* out, const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fflush(out) == 0 && written && std::ferror(out) == 0;
}

int Handle(int argc, char** argv) {
  const Parsed parsed = Parse(argc, argv);
  switch (parsed.action) {
    case Action::Run:
      if (parsed.scale && setenv("SKIVORA_SCALE", std::to_string(*parsed.scale).c_str(), 1) != 0) {
        std::fprintf(stderr, "%s: --scale: %s\n", project::kCommand, std::strerror(errno));
        return 1;
      }
      return -1;
    case Action::UsageError:
      std::fputs(parsed.error.c_str(), stderr);
      return kUsageError;
    case Action::Help:
    case Action::Version:
      break;
  }
  const std::string text = parsed.action == Action::Help ? HelpText() : VersionText();
  if (WriteAll(stdout, text)) return 0;
  const int error = errno;
  std::fprintf(stderr, "%s: write error: %s\n", project::kCommand, std::strerror(error));
  return 1;
}

}  // namespace command_line
