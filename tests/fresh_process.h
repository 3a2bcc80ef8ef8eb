// Puts the program, the port and the virtual desktop back to how a new
// process finds them, so that every test starts from the same state.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/line_colour.h"
#include "input/drag_state.h"
#include "platform/port/trace.h"
#include "platform/virtual/virtual_desktop.h"
#include "tests/support/shown_window.h"

class FreshProcess : public ::testing::Test {
 protected:
  void SetUp() override { Restart({}); }
  void TearDown() override { virtual_desktop::Reset(); }

  static void Restart(const virtual_desktop::Options& options) {
    virtual_desktop::Reset(options);
    startX = 0;
    startY = 0;
    dragging = 0;
    lineColourState = 1;
  }
};

// The traced calls from the one printed as `first` up to and including the
// next one printed as `last`, searching from `from`; empty when there is no
// such run.
std::vector<port::TracedCall> TraceRun(const std::string& first, const std::string& last,
                                       std::size_t from = 0);
