#!/usr/bin/env bash
# Builds what the benchmarks need, runs every one of them and writes
# docs/benchmarks.md with the medians and ratios of this run: PlotLine and
# whole frames (Google Benchmark), the program beside the Windows build under
# Wine and the floors (bench/side_by_side.py), a drag over a remote link
# (bench/slow_link.py), Wayland beside X11 through XWayland
# (bench/wayland_side_by_side.py) and the browser page beside a bare page
# (bench/web_bench.py). About half an hour with the default runs.
#
# usage: bench/run_all.sh [RUNS]      (RUNS: side-by-side runs, default 5)
# Environment:
#   BENCH_BUILD_ROOT  build folders go here (default build/, as the presets)
#   REPETITIONS       repetitions of each Google benchmark (default 9)
#   BENCH_OUT         write the page here instead of docs/benchmarks.md
#   BENCH_BEFORE      a commit whose Linux build and page take turns with ours
#                     in every driver, as "before" (built from its own tree)
#   BENCH_VARIANTS    "NAME=BINARY ..." other Linux builds to take turns with ours
#   BENCH_VARIANTS_NOTE  a sentence for the page saying what those builds are
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
runs=${1:-5}
reps=${REPETITIONS:-9}
root=${BENCH_BUILD_ROOT:-build}
linux_dir=$root/linux
windows_dir=$root/windows-cross
page=${BENCH_OUT:-docs/benchmarks.md}
jobs=$(nproc)
began=$(date +%s)

bash scripts/deps.sh test

echo "== building (linux, windows-cross, web)"
cmake --preset linux -B "$linux_dir" >/dev/null
cmake --build "$linux_dir" -j "$jobs" --target plot_line_bench frame_bench first_frame \
  first_frame_floor loop_floor latency_floor xcb_floor skivora skivora_wayland_input
cmake --preset windows-cross -B "$windows_dir" >/dev/null
cmake --build "$windows_dir" -j "$jobs" --target skivora plot_line_bench_win
cmake --preset web -B "$root/web" >/dev/null
cmake --build "$root/web" -j "$jobs"

variants=()
if [ -n "${BENCH_BEFORE:-}" ]; then
  before_rev=$(git rev-parse --short "$BENCH_BEFORE")
  before_dir=$root/before-$before_rev
  if [ ! -x "$before_dir/skivora" ]; then
    echo "== building the Linux program of $before_rev"
    src=$(mktemp -d -t skivora-before.XXXXXX)
    git archive "$before_rev" | tar -x -C "$src"
    (cd "$src" && cmake --preset linux -B "$repo/$before_dir" -DSKIVORA_TESTS=OFF \
      -DSKIVORA_BENCH=OFF >/dev/null && cmake --build "$repo/$before_dir" -j "$jobs" \
      --target skivora)
    rm -rf "$src"
  fi
  variants+=(--variant "before=$before_dir/skivora")
fi
for v in ${BENCH_VARIANTS:-}; do variants+=(--variant "$v"); done

out=$(mktemp -d -t skivora-bench.XXXXXX)
# BENCH_KEEP=1 keeps the raw results (bench/report.py can redo the page).
if [ -n "${BENCH_KEEP:-}" ]; then echo "== raw results in $out"; else trap 'rm -rf "$out"' EXIT; fi

echo "== PlotLine on the port ($reps repetitions)"
"$linux_dir/bench/plot_line_bench" --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true --benchmark_out_format=json \
  --benchmark_out="$out/plot_line.json" >/dev/null
echo "== whole frames on the virtual host ($reps repetitions)"
"$linux_dir/bench/frame_bench" --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true --benchmark_out_format=json \
  --benchmark_out="$out/frame.json" >/dev/null
echo "== side by side with Wine and the floors ($runs runs each)"
/usr/bin/python3 bench/side_by_side.py "$linux_dir/skivora" "$windows_dir/skivora.exe" \
  --runs "$runs" --out "$out/side" --first-frame "$linux_dir/bench/first_frame" \
  --gdi-bench "$windows_dir/bench/plot_line_bench_win.exe" "${variants[@]}"
echo "== dragging over a remote link ($runs runs each)"
/usr/bin/python3 bench/slow_link.py "$linux_dir/skivora" --runs "$runs" --out "$out/slow" \
  --docs "$page" "${variants[@]}"
echo "== Wayland beside X11 through XWayland ($runs runs each)"
/usr/bin/python3 bench/wayland_side_by_side.py "$linux_dir/skivora" --runs "$runs" \
  --loop-floor "$linux_dir/bench/loop_floor" --out "$out/wayland" --docs "$page"
echo "== the page beside the page before and a bare page ($runs runs each)"
/usr/bin/python3 bench/web_bench.py --runs "$runs" --out "$page" --json "$out/web.json" \
  ${BENCH_BEFORE:+--baseline "$before_rev"}

/usr/bin/python3 bench/report.py "$out" "$page" "$runs" "$reps" "$(nproc)" \
  "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(git rev-parse --short HEAD)" \
  "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)" \
  "$(( ($(date +%s) - began) / 60 ))" "${before_rev:-}"
