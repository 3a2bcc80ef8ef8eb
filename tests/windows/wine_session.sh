#!/usr/bin/env bash
# A Wine session for the zip's package test, until it moves onto the desktop
# tests' Wine launcher (tests/desktop/wine.py), which every other Wine test
# uses: a fresh Xvfb display and a fresh Wine prefix in a temporary folder.
#
# Sourced:   wine_session_start DIR [--wm]; ...; wine_session_stop
#            (exports DISPLAY, WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES, WINE, WINESERVER)

# The 64-bit loader: Debian's `wine` wrapper prefers a 32-bit one that may be
# missing and then prints hints on every start.
wine_session_find_wine() {
  if [ -n "${WINE:-}" ]; then return 0; fi
  if command -v wine64 >/dev/null 2>&1; then
    WINE=$(command -v wine64)
  elif [ -x /usr/lib/wine/wine64 ]; then
    WINE=/usr/lib/wine/wine64
  elif command -v wine >/dev/null 2>&1; then
    WINE=$(command -v wine)
  else
    echo "wine_session: no Wine found (Debian: apt-get install wine wine64)" >&2
    return 1
  fi
  # The server itself: Debian's wineserver wrapper forces -p0.
  if [ -x /usr/lib/wine/wineserver64 ]; then
    WINESERVER=/usr/lib/wine/wineserver64
  else
    WINESERVER=$(command -v wineserver)
  fi
  export WINE WINESERVER
}

# Waits up to $2 tenths of a second for the command in $1 to succeed.
wine_session_wait() {
  local i=0
  while ! eval "$1" 2>/dev/null; do
    i=$((i + 1))
    [ "$i" -ge "$2" ] && return 1
    sleep 0.1
  done
}

wine_session_start() {
  local dir=$1 wm=${2:-}
  WINE_SESSION_DIR=$dir
  WINE_SESSION_PIDS=()
  wine_session_find_wine || return 1

  # Xvfb picks a free display itself and names it on the descriptor.
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$dir/display" \
    </dev/null >"$dir/xvfb.log" 2>&1 &
  WINE_SESSION_PIDS+=($!)
  if ! wine_session_wait "[ -s '$dir/display' ]" 100; then
    echo "wine_session: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    return 1
  fi
  DISPLAY=:$(tr -d '\n' <"$dir/display")
  export DISPLAY

  if [ "$wm" = --wm ]; then
    openbox --sm-disable </dev/null >"$dir/openbox.log" 2>&1 &
    WINE_SESSION_PIDS+=($!)
    # openbox owns the WM_S0 selection once it manages the screen.
    wine_session_wait "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" 50 || true
  fi

  export WINEPREFIX=$dir/prefix
  export WINEDEBUG=-all
  # No Mono or Gecko (their installers would ask to download them) and no
  # menu entries written to the user's desktop.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir "$WINEPREFIX"
  # One server for the whole run, so each program starts in well under a second.
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  if ! timeout 180 "$WINE" wineboot -i \
    </dev/null >"$dir/wineboot.log" 2>&1; then
    echo "wine_session: wineboot failed:" >&2
    cat "$dir/wineboot.log" >&2
    return 1
  fi
}

wine_session_stop() {
  [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] && "$WINESERVER" -k >/dev/null 2>&1
  local pid
  for pid in "${WINE_SESSION_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${WINE_SESSION_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "${WINE_SESSION_DIR:-}" ] && rm -rf "$WINE_SESSION_DIR"
  WINE_SESSION_PIDS=()
}
