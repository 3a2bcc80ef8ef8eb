// What a long run is judged by, kept by the device contexts: frames, and
// device contexts that are out when none should be. SKIVORA_STATS_FILE names
// a file it is written to a few times a second; SKIVORA_DC_CHECKS builds
// abort on a ReleaseDC without its GetDC and report DCs left at exit.
#pragma once

#include "platform/win32.h"

namespace port::run_stats {

// A GetDC of a live window, with `outstanding` DCs already out.
void NoteGetDC(int outstanding);
// A GetDC that found no free device context.
void NoteFailedGetDC();
// A ReleaseDC of a DC that is not out for that window.
void NoteUnmatchedRelease(HDC hdc);
// A window's last DC released: the end of a frame.
void NoteFrameEnded();

}  // namespace port::run_stats
