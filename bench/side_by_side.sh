#!/usr/bin/env bash
# The real program beside the Windows build under Wine, on one Xvfb with
# openbox, in one run: the two take turns, several times each.
#
# usage: bench/side_by_side.sh LINUX_BINARY WINDOWS_EXE [RUNS]
# Environment:
#   FIRST_FRAME  the stopwatch for the first frame (default: next to this
#                script's build, build/linux/bench/first_frame)
#   GDI_BENCH    plot_line_bench_win.exe, to run once under Wine as well
#   OUT_DIR      where raw.tsv, summary.tsv (and gdi.txt) go (default: a temp folder)
#   SECONDS_PER  length of each measured stretch (default 4)
#
# What is measured, per run and program:
#   first_frame_ms  start to the first complete frame on screen (first_frame);
#                   also for "floor", a bare Xlib client (first_frame_floor)
#   cpu_idle_pct for "floor": loop_floor sdl, SDL's event pump and the 10 ms
#                   sleep with nothing drawn; cpu_sleep_only_pct: the sleep alone
#   cpu_idle_pct    CPU time per wall time, window idle, pointer elsewhere
#   cpu_drag_pct    the same while xdotool drags a line round an ellipse
#                   (ours: the process; Wine: the program's process, and
#                   *_with_server_pct adds wineserver, which holds Wine's
#                   message queues; Wine's service processes run as much
#                   without the program and are left out)
#   xvfb_*_pct      the X server's CPU over the same stretches
#   fps_idle, fps_drag  frames actually drawn per second, in runs of their
#                   own: ours from the port's frame counter (SKIVORA_STATS_FILE,
#                   the releases of the window's last DC, written a few times a
#                   second; strace would slow the program down), Wine from a
#                   relay trace of kernel32.Sleep (the loop sleeps once a frame)
#   rss_peak_kb     VmHWM of the program's process (Wine: *_all_kb sums the
#                   peaks of every Wine process of the prefix as well)
# CPU comes from /proc/PID/task/*/schedstat (nanoseconds), not clock ticks.
set -uo pipefail

linux_bin=$(realpath "${1:?usage: side_by_side.sh LINUX_BINARY WINDOWS_EXE [RUNS]}")
windows_exe=$(realpath "${2:?usage: side_by_side.sh LINUX_BINARY WINDOWS_EXE [RUNS]}")
runs=${3:-5}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
first_frame=${FIRST_FRAME:-$here/../build/linux/bench/first_frame}
# A bare X client beside it: the least a first frame costs on this display;
# and the frame loop with nothing drawn, the least its CPU can be.
floor=${first_frame}_floor
loop_floor=$(dirname "$first_frame")/loop_floor
stretch=${SECONDS_PER:-4}
title="Skivora Test 2"

for tool in Xvfb openbox xdotool xwininfo python3; do
  command -v "$tool" >/dev/null || {
    echo "side_by_side: $tool is missing (scripts/deps.sh test)" >&2
    exit 2
  }
done
[ -x "$first_frame" ] || {
  echo "side_by_side: no first_frame at $first_frame (build the linux preset)" >&2
  exit 2
}
if command -v wine64 >/dev/null; then
  wine=$(command -v wine64)
elif [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
else
  echo "side_by_side: no wine64" >&2
  exit 2
fi
# Debian's wineserver wrapper would force -p0; the server itself keeps running.
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

work=$(mktemp -d -t skivora-side.XXXXXX)
out=${OUT_DIR:-$work/out}
mkdir -p "$out"
raw=$out/raw.tsv
: >"$raw"

# Everything started here, so that the end stops exactly those.
pids=()
app=
cleanup() {
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
  [ -n "${WINEPREFIX:-}" ] && "$wineserver" -k 2>/dev/null
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work/prefix"
  [ -z "${OUT_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

note() { echo "side_by_side: $*" >&2; }

# --- the display and the Wine prefix, once for the whole run ----------------
# -noreset: else an xprop leaving while openbox still connects starts the
# server over and drops openbox.
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp -noreset 9>"$work/display" </dev/null \
  >"$work/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || {
  note "Xvfb did not start"
  exit 1
}
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
openbox --sm-disable </dev/null >"$work/openbox.log" 2>&1 &
pids+=("$!")
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

export WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX"
# One persistent server, so every start of the program finds Wine warm: the
# comparison is with Wine at its quickest, not with its first boot.
"$wineserver" -p </dev/null >/dev/null 2>&1
note "making the Wine prefix"
timeout 300 "$wine" wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || {
  note "wineboot failed"
  exit 1
}
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Debug]\n"RelayInclude"="kernel32.Sleep"\n' \
  >"$work/relay.reg"
"$wine" regedit "$work/relay.reg" </dev/null >/dev/null 2>&1
# The program's instruction line is code page 932 text.
wine_locale=C.UTF-8
locale -a 2>/dev/null | grep -qi '^ja_JP.utf-\?8$' && wine_locale=ja_JP.UTF-8

# --- helpers ----------------------------------------------------------------
# The processes of our prefix (wineserver, services, the program...).
wine_pids() {
  local p
  for p in $(pgrep -u "$(id -u)" .); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" &&
      echo "$p"
  done
}

wineserver_pid() {
  local p
  for p in $(wine_pids); do
    case $(cat "/proc/$p/comm" 2>/dev/null) in wineserver*) echo "$p" ;; esac
  done
}

# CPU nanoseconds used so far by the processes given, all their threads.
cpu_ns() {
  local p t total=0 ns
  for p in "$@"; do
    for t in /proc/"$p"/task/*/schedstat; do
      { read -r ns _ <"$t"; } 2>/dev/null || continue
      total=$((total + ns))
    done
  done
  echo "$total"
}

peak_kb() {  # VmHWM summed over the processes given
  local p total=0 kb
  for p in "$@"; do
    kb=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$p/status" 2>/dev/null)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

now_ns() { date +%s%N; }

record() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$raw"; }

# start PROGRAM [trace]: runs it in the background, sets app (its pid) and
# the client area's screen position cx, cy; false when no window came up.
start() {
  local program=$1 trace=${2:-}
  case $program in
    ours)
      if [ "$trace" = trace ]; then
        # The port's own frame counter, rewritten in place a few times a
        # second: the program does exactly what it does otherwise.
        rm -f "$work/stats.txt"
        SKIVORA_STATS_FILE=$work/stats.txt "$linux_bin" >/dev/null 2>&1 &
      else
        "$linux_bin" >/dev/null 2>&1 &
      fi
      ;;
    wine)
      if [ "$trace" = trace ]; then
        (cd "$work" && LC_ALL=$wine_locale WINEDEBUG=+relay exec "$wine" "$windows_exe") \
          >/dev/null 2>"$work/relay.log" &
      else
        (cd "$work" && LC_ALL=$wine_locale exec "$wine" "$windows_exe") >/dev/null 2>&1 &
      fi
      ;;
  esac
  app=$!
  local wid='' _
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1)
    [ -n "$wid" ] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$wid" ] || return 1
  local info
  info=$(xwininfo -id "$wid")
  cx=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  cy=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  xdotool mousemove 1000 750
  sleep 1.5  # start-up done, frames steady
}

# Ends the program as a user would, with Esc (a killed Wine program can hold
# up the next start by seconds), and kills it only if that does not work.
close_app() {  # pid
  local wid _
  wid=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1)
  [ -n "$wid" ] && xdotool windowactivate --sync "$wid" key Escape 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  note "pid $1 did not end on Esc; killed"
  kill -KILL "$1" 2>/dev/null
}

stop() {
  xdotool mouseup 1 2>/dev/null
  if [ -n "$app" ]; then
    close_app "$app"
    wait "$app" 2>/dev/null
  fi
  app=
  sleep 0.5
}

# The drag: the left button held down in the client area while the pointer
# goes round an ellipse, a new point every 10 ms, for $1 seconds, in the
# background (sets dragger). The path is computed once, up front.
drag_path=()
for ((i = 0; i < (stretch + 2) * 100; i++)); do
  drag_path+=("$(awk -v i="$i" 'BEGIN { a = i / 50.0; printf "%d %d", 200 + 150 * cos(a), 200 + 120 * sin(a) }')")
done
drag() {
  local steps=$(($1 * 100)) args=() i x y
  args+=(mousemove $((cx + 40)) $((cy + 90)) sleep 0.2 mousedown 1 sleep 0.2)
  for ((i = 0; i < steps; i++)); do
    read -r x y <<<"${drag_path[$i]}"
    args+=(mousemove $((cx + x)) $((cy + y)) sleep 0.01)
  done
  args+=(mouseup 1)
  xdotool "${args[@]}" &
  dragger=$!
}

# CPU percentages of a stretch: sets pct_app, pct_all, pct_x.
measure_cpu() {
  local others=("$@") t0 a0 b0 x0 t1 a1 b1 x1
  t0=$(now_ns) a0=$(cpu_ns "$app") b0=$(cpu_ns "${others[@]}") x0=$(cpu_ns "$xvfb")
  sleep "$stretch"
  t1=$(now_ns) a1=$(cpu_ns "$app") b1=$(cpu_ns "${others[@]}") x1=$(cpu_ns "$xvfb")
  pct_app=$(awk -v c=$((a1 - a0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.3f", 100 * c / t }')
  pct_all=$(awk -v c=$((a1 - a0 + b1 - b0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.3f", 100 * c / t }')
  pct_x=$(awk -v c=$((x1 - x0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.3f", 100 * c / t }')
}

one_first_frame() {  # program run
  local cmd line
  case $1 in
    ours) cmd=("$linux_bin") ;;
    wine) cmd=(env LC_ALL="$wine_locale" "$wine" "$windows_exe") ;;
    floor) cmd=("$floor") ;;
  esac
  local keep=--keep
  [ "$1" = floor ] && keep=
  line=$(cd "$work" && "$first_frame" $keep "$title" 60 -- "${cmd[@]}" 2>/dev/null)
  [ -n "$keep" ] && [[ $line == *pid=* ]] && close_app "${line##*pid=}"
  local ms=${line#first_frame_ms=}
  ms=${ms%% *}
  [ -n "$line" ] && record "$2" "$1" first_frame_ms "$ms"
  # What share of the last second showed the kept picture (Wine shows
  # frames half drawn now and then).
  local share=${line#*kept_share=}
  [ -n "$line" ] && record "$2" "$1" kept_picture_share "${share%% *}"
  sleep 0.5
}

one_cpu_rss() {  # program run
  start "$1" || {
    note "$1: no window"
    stop
    return
  }
  # Wine's message queue lives in wineserver, which works for the program;
  # its other processes (services, a device host that polls on its own) run
  # as much without it and are left out.
  local others=()
  [ "$1" = wine ] && mapfile -t others < <(wineserver_pid)
  measure_cpu "${others[@]}"
  record "$2" "$1" cpu_idle_pct "$pct_app"
  [ "$1" = wine ] && record "$2" "$1" cpu_idle_with_server_pct "$pct_all"
  record "$2" "$1" xvfb_idle_pct "$pct_x"
  drag $((stretch + 1))
  sleep 0.7
  measure_cpu "${others[@]}"
  record "$2" "$1" cpu_drag_pct "$pct_app"
  [ "$1" = wine ] && record "$2" "$1" cpu_drag_with_server_pct "$pct_all"
  record "$2" "$1" xvfb_drag_pct "$pct_x"
  wait "$dragger" 2>/dev/null
  record "$2" "$1" rss_peak_kb "$(peak_kb "$app")"
  if [ "$1" = wine ]; then
    local all
    mapfile -t all < <(wine_pids)
    record "$2" "$1" rss_peak_all_kb "$(peak_kb "${all[@]}")"
  fi
  stop
}

# Frames so far and when, as "count nanoseconds": for ours from the port's
# counter (its own clock, in ms), for Wine from the sleeps in the relay log.
frames_now() {
  if [ "$1" = ours ]; then
    local line
    for _ in 1 2 3 4 5; do
      line=$(head -n1 "$work/stats.txt" 2>/dev/null)
      # A line rewritten while read has two different sequence numbers.
      [[ $line =~ ^seq=([0-9]+).*t_ms=([0-9]+).*frames=([0-9]+).*end=([0-9]+) ]] &&
        [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[4]}" ] && {
        echo "$((10#${BASH_REMATCH[3]})) $((10#${BASH_REMATCH[2]} * 1000000))"
        return
      }
      sleep 0.05
    done
    echo "0 0"
  else
    echo "$(grep -c 'Call KERNEL32.Sleep(0000000a)' "$work/relay.log") $(now_ns)"
  fi
}

fps_over() {  # program: frames per second over one stretch
  local n0 t0 n1 t1
  read -r n0 t0 < <(frames_now "$1")
  sleep "$stretch"
  read -r n1 t1 < <(frames_now "$1")
  awk -v n=$((n1 - n0)) -v t=$((t1 - t0)) 'BEGIN { if (t > 0) printf "%.1f", n * 1e9 / t }'
}

one_fps() {  # program run
  start "$1" trace || {
    stop
    return
  }
  record "$2" "$1" fps_idle "$(fps_over "$1")"
  drag $((stretch + 1))
  sleep 0.7
  record "$2" "$1" fps_drag "$(fps_over "$1")"
  wait "$dragger" 2>/dev/null
  stop
}

one_floor_cpu() {  # run
  local mode
  for mode in sleep sdl; do
    "$loop_floor" "$mode" >/dev/null 2>&1 &
    app=$!
    sleep 1.5
    measure_cpu
    if [ "$mode" = sleep ]; then
      record "$1" floor cpu_sleep_only_pct "$pct_app"
    else
      record "$1" floor cpu_idle_pct "$pct_app"
    fi
    kill -KILL "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    app=
  done
}

# --- the runs ---------------------------------------------------------------
if [ -n "${GDI_BENCH:-}" ]; then
  note "PlotLine on Wine's GDI"
  (cd "$work" && "$wine" "$(realpath "$GDI_BENCH")") >"$out/gdi.txt" 2>/dev/null
fi

# One start of each, not measured: Wine's first start after its boot
# brings up its desktop process, and both get their files into the cache.
for program in ours wine; do
  note "warming up: $program"
  one_first_frame "$program" 0
done
sed -i '/^0\t/d' "$raw"

for r in $(seq "$runs"); do
  # Alternate who goes first, so that neither always meets a warmer machine.
  order=(ours wine)
  [ $((r % 2)) -eq 0 ] && order=(wine ours)
  for program in "${order[@]}"; do
    note "run $r/$runs: $program"
    one_first_frame "$program" "$r"
    one_cpu_rss "$program" "$r"
    one_fps "$program" "$r"
  done
  one_first_frame floor "$r"
  [ -x "$loop_floor" ] && one_floor_cpu "$r"
done

# --- medians ----------------------------------------------------------------
python3 - "$raw" "$out/summary.tsv" <<'EOF'
import statistics, sys
from collections import defaultdict
values = defaultdict(list)
for line in open(sys.argv[1]):
    run, program, metric, value = line.rstrip("\n").split("\t")
    if value:
        values[(program, metric)].append(float(value))
metrics = []
for program, metric in values:
    if metric not in metrics:
        metrics.append(metric)
with open(sys.argv[2], "w") as out:
    out.write("metric\tours\twine\tours/wine\tfloor\truns_ours\truns_wine\n")
    fmt = lambda v: "" if v is None else f"{v:.4g}"
    med = lambda v: statistics.median(v) if v else None
    for metric in metrics:
        ours = values.get(("ours", metric), [])
        wine = values.get(("wine", metric), [])
        mo, mw = med(ours), med(wine)
        ratio = mo / mw if mo is not None and mw else None
        mf = med(values.get(("floor", metric), []))
        out.write(f"{metric}\t{fmt(mo)}\t{fmt(mw)}\t{fmt(ratio)}\t{fmt(mf)}\t"
                  f"{' '.join(fmt(v) for v in ours)}\t{' '.join(fmt(v) for v in wine)}\n")
EOF
column -t -s $'\t' "$out/summary.tsv"
echo "raw values: $raw"
