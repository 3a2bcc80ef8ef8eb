// The program's instruction line, "ウィンドウを左クリックしたままカーソルを移動",
// as the code page 932 bytes the tests expect it to draw.
#pragma once

#include <string_view>

inline constexpr std::string_view kInstructionText =
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xf0\x8d\xb6\x83\x4e\x83\x8a"
    "\x83\x62\x83\x4e\x82\xb5\x82\xbd\x82\xdc\x82\xdc\x83\x4a\x81\x5b\x83\x5c"
    "\x83\x8b\x82\xf0\x88\xda\x93\xae";
static_assert(kInstructionText.size() == 44);
