// Expected runs of traced calls and the one check that compares them, entry
// by entry, so a difference shows as which call changed rather than as two
// long lists on one line.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/port/trace.h"

// A run of calls, each as the trace prints it, and any IgnoreCalls markers.
using CallSequence = std::vector<std::string>;

// A marker for a CallSequence, matching no call itself: calls named `name`
// (e.g. "SetPixel") may come anywhere in the run, any number of times, and
// are passed over, as Wine's message tests mark optional entries.
std::string IgnoreCalls(std::string_view name);

// Success when `actual` prints as `expected`, call for call (less the
// calls `expected` ignores). Otherwise the message names `context` and lists
// both sides by index, marking each entry that differs. Use as
// EXPECT_TRUE(CallsAre("what ran", actual, kTable)).
::testing::AssertionResult CallsAre(const char* context, std::span<const port::TracedCall> actual,
                                    const CallSequence& expected);

// Success when `expected` appears as one unbroken run somewhere in `trace`
// (less the calls it ignores). Otherwise the message shows the place that
// matches longest from its start, entry by entry, as CallsAre does.
::testing::AssertionResult RunAppears(const char* context, std::span<const port::TracedCall> trace,
                                      const CallSequence& expected);

// The same comparison for any run of entries printed one to a line (messages,
// say), the differences marked entry by entry.
::testing::AssertionResult EntriesAre(const char* context, const std::vector<std::string>& actual,
                                      const std::vector<std::string>& expected);

// The calls as the trace prints them, for matchers that look for one line.
std::vector<std::string> TraceLines(std::span<const port::TracedCall> calls);
