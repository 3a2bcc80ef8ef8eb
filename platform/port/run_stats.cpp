#include "platform/port/run_stats.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/port/internal_api.h"

namespace port::run_stats {
namespace {

// Trivially destructible, so that it can still be read while the process
// exits.
struct DcStats {
  std::uint64_t frames = 0;         // releases of a window's last DC
  int min_outstanding_at_get = -1;  // since the last stats write; -1: no GetDC
  std::uint32_t unmatched_releases = 0;
  std::uint32_t failed_gets = 0;
  bool exit_report_armed = false;
  // SKIVORA_STATS_FILE: rewritten in place a few times a second, so that a
  // soak can watch the process from outside without changing what it does.
  int stats_fd = -2;  // -2: not looked up yet, -1: off
  std::uint32_t stats_seq = 0;
  std::chrono::steady_clock::time_point last_write{};
};
DcStats dc_stats;

#ifdef SKIVORA_DC_CHECKS
void ReportDcsLeftAtExit() {
  const int left = OutstandingDCs();
  if (left != 0) std::fprintf(stderr, "skivora: %d device context(s) never released\n", left);
}
#endif

void ArmExitReport() {
#ifdef SKIVORA_DC_CHECKS
  if (dc_stats.exit_report_armed) return;
  // Registered after the port state exists, so it runs before that goes away.
  dc_stats.exit_report_armed = true;
  std::atexit(ReportDcsLeftAtExit);
#endif
}

void WriteStatsNow() {
  const auto now = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  // Fixed width, so a rewrite covers the previous text exactly; the reader
  // takes a line only when its two sequence numbers agree.
  std::array<char, 192> line{};
  const int n =
      std::snprintf(line.data(), line.size(),
                    "seq=%010u t_ms=%012lld frames=%012llu outstanding_dcs=%04d min_at_getdc=%04d "
                    "unmatched_releases=%06u failed_getdc=%06u end=%010u\n",
                    dc_stats.stats_seq, static_cast<long long>(ms.count()),
                    static_cast<unsigned long long>(dc_stats.frames), OutstandingDCs(),
                    dc_stats.min_outstanding_at_get, dc_stats.unmatched_releases,
                    dc_stats.failed_gets, dc_stats.stats_seq);
  ++dc_stats.stats_seq;
  if (n > 0) (void)!pwrite(dc_stats.stats_fd, line.data(), static_cast<std::size_t>(n), 0);
  dc_stats.min_outstanding_at_get = -1;
  dc_stats.last_write = now;
}

// Written at the end of a frame, when no DC should be out; from a GetDC only
// when frames have stopped ending, so that a leaked DC still shows.
void MaybeWriteStats(bool frame_ended) {
  if (dc_stats.stats_fd == -2) {
    const char* path = std::getenv("SKIVORA_STATS_FILE");
    dc_stats.stats_fd = path != nullptr && path[0] != '\0'
                            ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                            : -1;
    if (dc_stats.stats_fd >= 0) {
      // The GetDC that opened the file is the first frame's too: its line,
      // written at once, must still count it.
      const int at_get = dc_stats.min_outstanding_at_get;
      WriteStatsNow();
      dc_stats.min_outstanding_at_get = at_get;
    }
    return;
  }
  if (dc_stats.stats_fd < 0) return;
  // The first frame is written at once: a watcher sees start-up end.
  const auto period = std::chrono::milliseconds(frame_ended ? 250 : 1000);
  if ((frame_ended && dc_stats.frames == 1) ||
      std::chrono::steady_clock::now() - dc_stats.last_write >= period)
    WriteStatsNow();
}

}  // namespace

void NoteGetDC(int outstanding) {
  ArmExitReport();
  if (dc_stats.min_outstanding_at_get < 0 || outstanding < dc_stats.min_outstanding_at_get) {
    dc_stats.min_outstanding_at_get = outstanding;
  }
  if (dc_stats.stats_fd != -1) MaybeWriteStats(false);
}

void NoteUnmatchedRelease(HDC hdc) {
  ++dc_stats.unmatched_releases;
#ifdef SKIVORA_DC_CHECKS
  std::fprintf(stderr, "skivora: ReleaseDC of %p without a matching GetDC\n",
               static_cast<void*>(hdc));
  std::abort();
#else
  (void)hdc;
#endif
}

void NoteFailedGetDC() {
  ++dc_stats.failed_gets;
}

void NoteFrameEnded() {
  ++dc_stats.frames;
  MaybeWriteStats(true);
}

}  // namespace port::run_stats
