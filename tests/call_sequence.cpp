#include "tests/call_sequence.h"

#include <algorithm>
#include <cstddef>

namespace {

::testing::AssertionResult Compare(const char* context, const std::vector<std::string>& seen,
                                   const std::vector<std::string>& expected, const char* entries,
                                   const char* made) {
  if (seen == expected) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << context << ": " << expected.size() << " " << entries << " expected, " << seen.size()
          << " " << made << "\n";
  const std::size_t rows = std::max(seen.size(), expected.size());
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string* want = i < expected.size() ? &expected[i] : nullptr;
    const std::string* got = i < seen.size() ? &seen[i] : nullptr;
    if (want != nullptr && got != nullptr && *want == *got) {
      failure << "    " << i << ": " << *got << "\n";
      continue;
    }
    failure << "  ! " << i << ": expected " << (want != nullptr ? *want : "(nothing)") << "\n"
            << "  ! " << i << ":   actual " << (got != nullptr ? *got : "(nothing)") << "\n";
  }
  return failure;
}

}  // namespace

::testing::AssertionResult CallsAre(const char* context, std::span<const port::TracedCall> actual,
                                    const CallSequence& expected) {
  return Compare(context, TraceLines(actual), expected, "calls", "made");
}

::testing::AssertionResult EntriesAre(const char* context, const std::vector<std::string>& actual,
                                      const std::vector<std::string>& expected) {
  return Compare(context, actual, expected, "entries", "seen");
}

std::vector<std::string> TraceLines(std::span<const port::TracedCall> calls) {
  std::vector<std::string> lines;
  lines.reserve(calls.size());
  for (const port::TracedCall& call : calls) lines.push_back(call.Text());
  return lines;
}
