// Writes a frame of the program on the scripted desktop as a PNG, for the
// browser tests to compare the page's canvas with: the idle frame, or a drag
// from (X1, Y1) to (X2, Y2) in client coordinates.
// usage: skivora_frame_png OUT.png [X1 Y1 X2 Y2]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/virtual/virtual_desktop.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: skivora_frame_png OUT.png [X1 Y1 X2 Y2]\n");
    return 2;
  }
  const std::string out = argv[1];
  virtual_desktop::Reset();
  if (argc == 6) {
    const int x1 = std::atoi(argv[2]);
    const int y1 = std::atoi(argv[3]);
    const int x2 = std::atoi(argv[4]);
    const int y2 = std::atoi(argv[5]);
    virtual_desktop::MoveCursorInClient(100, {x1, y1});
    virtual_desktop::PressLeft(100);
    virtual_desktop::MoveCursorInClient(200, {x2, y2});
  }
  bool written = false;
  virtual_desktop::Call(400, [&] { written = virtual_desktop::WriteScreenPng(out); });
  virtual_desktop::CloseBox(500);
  const int code = virtual_desktop::RunProgram();
  if (code != 0 || !written) {
    std::fprintf(stderr, "skivora_frame_png: exit %d, %s\n", code,
                 written ? "written" : "no frame written");
    return 1;
  }
  return 0;
}
