/*
 * Cuts a run of calls, both ends included, out of the virtual desktop's trace by their printed
 * text; empty if either end is missing.
 */
#include "tests/fresh_process.h"

#include <algorithm>

std::vector<port::TracedCall> TraceRun(const std::string& first, const std::string& last,
                                       std::size_t from) {
  const auto& trace = virtual_desktop::Trace();
  // Also stops an index that wrapped below zero.
  if (from >= trace.size()) return {};
  const auto prints_as = [](const std::string& text) {
    return [&text](const port::TracedCall& call) { return call.Text() == text; };
  };
  const auto begin = std::find_if(trace.begin() + static_cast<std::ptrdiff_t>(from), trace.end(),
                                  prints_as(first));
  if (begin == trace.end()) return {};
  // Starts one call later, so equal first and last texts need two separate calls.
  const auto end = std::find_if(begin + 1, trace.end(), prints_as(last));
  if (end == trace.end()) return {};
  return {begin, end + 1};
}
