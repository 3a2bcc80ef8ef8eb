// The message queue: order (the orders measured on Windows are in
// win32_orders_test.cpp), input turned into window messages, and mouse
// coordinates while captured.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/call_sequence.h"
#include "tests/fresh_process.h"

namespace {

std::vector<MSG> Drain() {
  std::vector<MSG> out;
  MSG msg{};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    out.push_back(msg);
    if (msg.message == WM_QUIT) break;
  }
  return out;
}

std::vector<UINT> Messages(const std::vector<MSG>& msgs) {
  std::vector<UINT> out;
  out.reserve(msgs.size());
  for (const MSG& m : msgs) out.push_back(m.message);
  return out;
}

class MessageQueueTest : public FreshProcess {
 protected:
  void SetUp() override {
    FreshProcess::SetUp();
    hwnd_ = OpenShownWindow("queue", DefWindowProcA);
    ASSERT_NE(hwnd_, nullptr);
  }
  HWND hwnd_ = nullptr;
};

TEST_F(MessageQueueTest, InputComesInOrderAfterTheQuitAndThePostedMessages) {
  virtual_desktop::MoveCursorInClient(0, {10, 10});
  virtual_desktop::Call(0, [] { PostQuitMessage(3); });
  virtual_desktop::PressLeft(0);
  virtual_desktop::Key(0, 'A');
  virtual_desktop::ReleaseLeft(0);
  virtual_desktop::CloseBox(0);
  std::vector<MSG> msgs = Drain();
  // The close request is posted; the quit overtakes all input.
  ASSERT_THAT(Messages(msgs), ::testing::ElementsAre(WM_SYSCOMMAND, WM_QUIT));
  EXPECT_EQ(msgs[0].wParam, static_cast<WPARAM>(SC_CLOSE));
  EXPECT_EQ(msgs[0].hwnd, hwnd_);
  EXPECT_EQ(msgs[1].wParam, 3u);
  EXPECT_EQ(msgs[1].hwnd, nullptr);
  // Quit is removed once; the input is still there, in its order.
  msgs = Drain();
  EXPECT_THAT(Messages(msgs), ::testing::ElementsAre(WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_KEYDOWN,
                                                     WM_KEYUP, WM_LBUTTONUP));
  EXPECT_EQ(msgs[1].hwnd, hwnd_);
  EXPECT_EQ(msgs[1].wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(msgs[1].lParam, MAKELONG(10, 10));
  EXPECT_EQ(msgs[2].wParam, static_cast<WPARAM>('A'));
}

TEST_F(MessageQueueTest, QuitComesWhateverWindowOrRangeIsAskedFor) {
  virtual_desktop::Key(0, 'A');
  PostQuitMessage(4);
  MSG msg{};
  // As Wine hands it out: the quit ignores the filter, the input does not.
  ASSERT_TRUE(PeekMessageA(&msg, hwnd_, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  ASSERT_TRUE(PeekMessageA(&msg, hwnd_, WM_KEYUP, WM_KEYUP, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 4u);
  ASSERT_TRUE(PeekMessageA(&msg, hwnd_, WM_KEYUP, WM_KEYUP, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYUP));
  EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(&msg), 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
}

TEST_F(MessageQueueTest, PeekWithoutRemoveLeavesTheMessage) {
  virtual_desktop::Key(0, VK_F1);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_F1));
}

TEST_F(MessageQueueTest, PendingMovesMergeIntoTheNewest) {
  for (int i = 0; i < 1000; ++i) virtual_desktop::MoveCursorInClient(0, {i % 300, i % 200});
  virtual_desktop::PressLeft(0);
  virtual_desktop::MoveCursorInClient(0, {5, 6});
  const auto msgs = Drain();
  ASSERT_THAT(Messages(msgs), ::testing::ElementsAre(WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE));
  EXPECT_EQ(msgs[0].lParam, MAKELONG(999 % 300, 999 % 200));
  EXPECT_EQ(msgs[2].lParam, MAKELONG(5, 6));
  EXPECT_EQ(msgs[2].wParam, static_cast<WPARAM>(MK_LBUTTON));
}

TEST_F(MessageQueueTest, PointerOutsideReachesTheWindowOnlyWhileCaptured) {
  virtual_desktop::MoveCursorInClient(0, {-30, 500});
  virtual_desktop::PressLeft(0);
  EXPECT_TRUE(Drain().empty());

  SetCapture(hwnd_);
  virtual_desktop::MoveCursorInClient(0, {-30, 500});
  virtual_desktop::ReleaseLeft(0);
  const auto msgs = Drain();
  ASSERT_THAT(Messages(msgs), ::testing::ElementsAre(WM_MOUSEMOVE, WM_LBUTTONUP));
  // Client coordinates travel as signed 16-bit halves.
  EXPECT_EQ(static_cast<short>(LOWORD(msgs[1].lParam)), -30);
  EXPECT_EQ(static_cast<short>(HIWORD(msgs[1].lParam)), 500);
  EXPECT_EQ(msgs[1].pt.x, 100 - 30);
  EXPECT_EQ(msgs[1].pt.y, 120 + 500);
}

// Everything dispatched until the queue is empty.
std::vector<UINT> DispatchAll() {
  MSG msg{};
  std::vector<UINT> dispatched;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    dispatched.push_back(msg.message);
    DispatchMessageA(&msg);
  }
  return dispatched;
}

TEST_F(MessageQueueTest, CloseBoxDestroysTheWindowThroughDefaultProcessing) {
  virtual_desktop::Key(0, 'B');
  virtual_desktop::CloseBox(0);
  virtual_desktop::Key(0, 'C');
  virtual_desktop::ClearTrace();
  // The posted close comes first, and the input went with the window.
  EXPECT_THAT(DispatchAll(), ::testing::ElementsAre(WM_SYSCOMMAND));
  EXPECT_THAT(TraceLines(virtual_desktop::Trace()),
              ::testing::IsSupersetOf({"DefWindowProcA(WM_SYSCOMMAND)", "DefWindowProcA(WM_CLOSE)",
                                       "DefWindowProcA(WM_DESTROY)"}));
  EXPECT_FALSE(virtual_desktop::WindowOpen());
  EXPECT_EQ(GetDC(hwnd_), nullptr);
}

TEST_F(MessageQueueTest, AltF4ClosesTheWindowAsTheCloseBoxDoes) {
  virtual_desktop::Key(0, VK_F4, {.alt = true});
  EXPECT_THAT(DispatchAll(), ::testing::ElementsAre(WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND));
  EXPECT_FALSE(virtual_desktop::WindowOpen());
}

TEST_F(MessageQueueTest, OtherSystemKeysDoNothingInDefaultProcessing) {
  const struct {
    WPARAM key;
    LPARAM lParam;
  } keys[] = {
      {VK_F4, 0x003E0001},  // F4 with the Alt bit clear
      {VK_F9, 0x20430001},    {VK_F12, 0x20580001}, {'X', 0x202D0001},
      {VK_SPACE, 0x20390001}, {VK_F10, 0x00440001}, {VK_MENU, 0x20380001},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(DefWindowProcA(hwnd_, WM_SYSKEYDOWN, k.key, k.lParam), 0);
    EXPECT_EQ(DefWindowProcA(hwnd_, WM_SYSKEYUP, k.key, k.lParam | (LPARAM{3} << 30)), 0);
    EXPECT_TRUE(DispatchAll().empty());
  }
  EXPECT_TRUE(virtual_desktop::WindowOpen());
}

// TranslateMessage beyond what a US layout types (the measured cases are in
// win32_orders_test.cpp): the host's character goes out in code page 932, a
// double-byte one as lead and trail byte, one the code page lacks as '?', a
// dead key's accent as a dead character.
TEST_F(MessageQueueTest, CharactersGoOutInCodePage932AndDeadKeysAsDeadCharacters) {
  using Char = std::pair<UINT, WPARAM>;
  const struct {
    const char* name;
    unsigned key;
    char32_t character;
    bool dead;
    bool alt;
    std::vector<Char> expected;
  } cases[] = {
      {"half-width katakana, one byte", 'A', U'\uFF71', false, false, {{WM_CHAR, 0xB1}}},
      {"hiragana, lead byte first",
       'A',
       U'\u3042',
       false,
       false,
       {{WM_CHAR, 0x82}, {WM_CHAR, 0xA0}}},
      {"not in the code page", 'A', U'\u00E9', false, false, {{WM_CHAR, '?'}}},
      {"the host's letter before the key's own", 'A', U'q', false, false, {{WM_CHAR, 'q'}}},
      {"a dead key", VK_OEM_6, U'^', true, false, {{WM_DEADCHAR, '^'}}},
      {"a dead key with Alt", VK_OEM_6, U'^', true, true, {{WM_SYSDEADCHAR, '^'}}},
      {"with Alt", 'A', U'\uFF71', false, true, {{WM_SYSCHAR, 0xB1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart({});
    hwnd_ = OpenShownWindow("queue", DefWindowProcA);
    ASSERT_NE(hwnd_, nullptr);
    if (c.alt) virtual_desktop::KeyDown(0, VK_MENU, {0x38});
    virtual_desktop::KeyDown(0, c.key, {0x1E, false, c.character, c.dead});
    std::vector<Char> got;
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message >= WM_CHAR && msg.message <= WM_SYSDEADCHAR && msg.message != WM_SYSKEYDOWN &&
          msg.message != WM_SYSKEYUP) {
        got.emplace_back(msg.message, msg.wParam);
      }
      EXPECT_TRUE(TranslateMessage(&msg));
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
