#!/usr/bin/env bash
# Builds what the benchmarks need, runs all of them and writes
# docs/benchmarks.md with the medians and ratios of this run.
#
# usage: bench/run_all.sh [RUNS]      (RUNS: side-by-side runs, default 5)
# Environment:
#   BENCH_BUILD_ROOT  build folders go here (default build/, as the presets)
#   REPETITIONS       repetitions of each Google benchmark (default 9)
#   BENCH_OUT         write the page here instead of docs/benchmarks.md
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

bash scripts/deps.sh test

echo "== building (linux, windows-cross)"
cmake --preset linux -B "$linux_dir" >/dev/null
cmake --build "$linux_dir" -j "$jobs" --target plot_line_bench frame_bench first_frame \
  first_frame_floor loop_floor latency_floor skivora
cmake --preset windows-cross -B "$windows_dir" >/dev/null
cmake --build "$windows_dir" -j "$jobs" --target skivora plot_line_bench_win

out=$(mktemp -d -t skivora-bench.XXXXXX)
# BENCH_KEEP=1 keeps the raw results (bench/report.py can redo the page).
[ -n "${BENCH_KEEP:-}" ] || trap 'rm -rf "$out"' EXIT

echo "== PlotLine on the port ($reps repetitions)"
"$linux_dir/bench/plot_line_bench" --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true --benchmark_out_format=json \
  --benchmark_out="$out/plot_line.json" >/dev/null
echo "== whole frames on the virtual host ($reps repetitions)"
"$linux_dir/bench/frame_bench" --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true --benchmark_out_format=json \
  --benchmark_out="$out/frame.json" >/dev/null
echo "== side by side with Wine ($runs runs each)"
variants=()
for v in ${BENCH_VARIANTS:-}; do variants+=(--variant "$v"); done
/usr/bin/python3 bench/side_by_side.py "$linux_dir/skivora" "$windows_dir/skivora.exe" \
  --runs "$runs" --out "$out/side" --first-frame "$linux_dir/bench/first_frame" \
  --gdi-bench "$windows_dir/bench/plot_line_bench_win.exe" "${variants[@]}"

/usr/bin/python3 bench/report.py "$out" "$page" "$runs" "$reps" "$(nproc)" \
  "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(git rev-parse --short HEAD)" \
  "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)"
