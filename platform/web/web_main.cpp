// The platform's start-up for the browser host: what the C runtime of a
// Windows GUI program does before and after WinMain, and telling the page
// that the program has ended.
#include <emscripten.h>

#include "platform/web/web_host.h"
#include "platform/win32.h"

namespace {

// Windows passes the image's base address; any address unique to this image
// serves the same purpose.
const char kModuleMarker = 0;

EM_JS(void, skv_ended, (int code), {
  if (Module["onProgramEnd"]) Module["onProgramEnd"](code);
});

}  // namespace

int main() {
  port::host::Use(port::web::kHost);
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(const_cast<char*>(&kModuleMarker));
  char command_line[] = "";
  const int code = WinMain(instance, nullptr, command_line, SW_SHOWNORMAL);
  skv_ended(code);
  return code;
}
