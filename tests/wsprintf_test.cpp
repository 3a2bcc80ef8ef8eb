// wsprintfA: the printf conversions Windows gives it, as Wine formats them
// (wsprintf_cases.h), and its 1024-byte cap.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"
#include "tests/wsprintf_cases.h"

namespace {

TEST(Wsprintf, GivesWhatWineGives) {
  for (const auto& c : wsprintf_cases::kCases) {
    char out[1100];
    const int length = c.call(out);
    EXPECT_STREQ(out, c.expected) << "wsprintfA(\"" << c.format << "\", " << c.arguments << ")";
    EXPECT_EQ(length, lstrlenA(out)) << c.format;
  }
}

// 1023 bytes and the NUL; once the text fills them, cut short or not, it
// answers 1024, as Wine's does (tests/windows/ checks the same there).
TEST(Wsprintf, StopsAt1023Bytes) {
  const std::string long_text(2000, 'a');
  char out[1100];
  out[1023] = 'z';
  out[1024] = 'z';
  EXPECT_EQ(wsprintfA(out, "%s", long_text.c_str()), 1024);
  EXPECT_EQ(lstrlenA(out), 1023);
  EXPECT_EQ(out[1023], '\0');
  EXPECT_EQ(out[1024], 'z');
  EXPECT_EQ(wsprintfA(out, "%2000d", 1), 1024);
  EXPECT_EQ(wsprintfA(out, "%1023d", 1), 1024);
  EXPECT_EQ(out[1022], '1');
  EXPECT_EQ(wsprintfA(out, "%1022d", 1), 1022);
  EXPECT_EQ(out[1021], '1');
  // The format's own text is cut the same way, with or without a conversion after it.
  const std::string long_format(2000, 'b');
  out[1024] = 'z';
  EXPECT_EQ(wsprintfA(out, long_format.c_str()), 1024);
  EXPECT_EQ(lstrlenA(out), 1023);
  EXPECT_EQ(out[1024], 'z');
  EXPECT_EQ(wsprintfA(out, long_format.substr(0, 1022).c_str()), 1022);
  EXPECT_EQ(wsprintfA(out, (std::string(1020, 'c') + "%d!").c_str(), 12345), 1024);
  EXPECT_EQ(std::string(out + 1018), "cc123");
}

TEST(Lstrlen, CountsBytesAndTakesNull) {
  EXPECT_EQ(lstrlenA(""), 0);
  EXPECT_EQ(lstrlenA("\x83\x45\x83\x42"), 4);
  EXPECT_EQ(lstrlenA(nullptr), 0);
}

}  // namespace
