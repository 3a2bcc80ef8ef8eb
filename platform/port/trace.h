// The record of the calls a program makes into our Win32 subset. Off unless a
// host installs a sink (the virtual host does, for tests); when off, a traced
// call costs one test of a pointer. A call is recorded as its values; its text
// is made only when someone prints it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/win32.h"

namespace port {

struct TracedCall {
  // CreateWindowExA's twelve arguments and its two names' addresses.
  static constexpr std::size_t kMaxArgs = 16;

  std::string_view name;  // the function, "SetPixel"
  // How the call prints, a printf format with one conversion per value:
  // "SetPixel(%d,%d,0x%06X)". A literal, so it outlives every record.
  const char* format = "";
  std::array<std::int64_t, kMaxArgs> arg_values{};
  std::size_t arg_count = 0;
  std::vector<std::string> texts;  // the %s values, in order

  // The integer values (arguments, or what the call gave back), in order.
  // Values past the format's conversions are kept, not printed: the line
  // stays short while a test can still read every argument.
  [[nodiscard]] std::span<const std::int64_t> args() const {
    return {arg_values.data(), arg_count};
  }
  // The call as printed: "SetPixel(3,4,0x123456)".
  [[nodiscard]] std::string Text() const;
};

using TraceSink = void (*)(const TracedCall& call);
inline TraceSink trace_sink = nullptr;

// One record, reused: a trace line allocates nothing unless it has texts.
TracedCall& StartTracedCall(const char* format);

inline void AddTraceValue(TracedCall& call, const char* text) {
  call.texts.emplace_back(text);
}
template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T>
void AddTraceValue(TracedCall& call, T value) {
  if (call.arg_count < TracedCall::kMaxArgs) {
    call.arg_values[call.arg_count++] = static_cast<std::int64_t>(value);
  }
}

// Handles and other pointers, as their addresses.
template <typename T>
requires std::is_pointer_v<T>
void AddTraceAddress(TracedCall& call, T value) {
  AddTraceValue(call, reinterpret_cast<std::intptr_t>(value));
}

// Only there so that the compiler checks each trace format against its values.
inline void CheckTraceFormat(const char* /*format*/, ...) __attribute__((format(printf, 1, 2)));
inline void CheckTraceFormat(const char* /*format*/, ...) {}

// A call with the values its line prints; a caller may add more after them
// (AddTraceValue, AddTraceAddress) before handing it to the sink.
template <typename... Values>
TracedCall& StartTracedCall(const char* format, const Values&... values) {
  static_assert(((std::is_integral_v<Values> || std::is_enum_v<Values> ? 1 : 0) + ... + 0) <=
                    TracedCall::kMaxArgs,
                "more integer values than a traced call holds");
  TracedCall& call = StartTracedCall(format);
  (AddTraceValue(call, values), ...);
  return call;
}

template <typename... Values>
void TraceCall(const char* format, const Values&... values) {
  TracedCall& call = StartTracedCall(format, values...);
  if (trace_sink != nullptr) trace_sink(call);
}

// Printable forms for trace lines.
std::string QuotedBytes(std::span<const char> bytes);  // "Drag:OFF", "\x83\x45"
const char* MessageName(UINT message);                 // "WM_KEYDOWN", or "0x1234"

}  // namespace port

#define PORT_TRACE(...)                                                \
  do {                                                                 \
    if (false) ::port::CheckTraceFormat(__VA_ARGS__);                  \
    if (::port::trace_sink != nullptr) ::port::TraceCall(__VA_ARGS__); \
  } while (false)
