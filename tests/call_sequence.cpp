#include "tests/call_sequence.h"

#include <algorithm>
#include <cstddef>
#include <set>

namespace {

constexpr std::string_view kIgnorePrefix = "(ignore calls named ";

struct Expected {
  std::vector<std::string> calls;
  std::set<std::string, std::less<>> ignored;
};

Expected Split(const CallSequence& sequence) {
  Expected out;
  for (const std::string& entry : sequence) {
    if (entry.starts_with(kIgnorePrefix) && entry.ends_with(')')) {
      out.ignored.insert(
          entry.substr(kIgnorePrefix.size(), entry.size() - kIgnorePrefix.size() - 1));
    } else {
      out.calls.push_back(entry);
    }
  }
  return out;
}

std::vector<std::string> Kept(std::span<const port::TracedCall> calls,
                              const std::set<std::string, std::less<>>& ignored) {
  std::vector<std::string> lines;
  lines.reserve(calls.size());
  for (const port::TracedCall& call : calls) {
    if (!ignored.contains(call.name)) lines.push_back(call.Text());
  }
  return lines;
}

::testing::AssertionResult Compare(const char* context, std::span<const std::string> seen,
                                   const std::vector<std::string>& expected,
                                   const char* entries = "calls", const char* made = "made") {
  if (std::ranges::equal(seen, expected)) return ::testing::AssertionSuccess();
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

std::string IgnoreCalls(std::string_view name) {
  return std::string(kIgnorePrefix) + std::string(name) + ")";
}

::testing::AssertionResult CallsAre(const char* context, std::span<const port::TracedCall> actual,
                                    const CallSequence& expected) {
  const Expected want = Split(expected);
  const std::vector<std::string> seen = Kept(actual, want.ignored);
  return Compare(context, seen, want.calls);
}

::testing::AssertionResult RunAppears(const char* context, std::span<const port::TracedCall> trace,
                                      const CallSequence& expected) {
  const Expected want = Split(expected);
  const std::vector<std::string> seen = Kept(trace, want.ignored);
  std::size_t best_at = 0;
  std::size_t best_length = 0;
  for (std::size_t at = 0; at < seen.size(); ++at) {
    std::size_t length = 0;
    while (length < want.calls.size() && at + length < seen.size() &&
           seen[at + length] == want.calls[length]) {
      ++length;
    }
    if (length == want.calls.size()) return ::testing::AssertionSuccess();
    if (length > best_length) {
      best_at = at;
      best_length = length;
    }
  }
  const std::size_t end = std::min(seen.size(), best_at + want.calls.size());
  auto failure = Compare(context, std::span(seen).subspan(best_at, end - best_at), want.calls);
  return failure << "(not found whole in the trace of " << seen.size()
                 << " calls; shown where it matches longest, from call " << best_at << ")\n";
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
