# The test lanes that scripts/test and scripts/test-under-load run: a display for the tests that need
# one, the native labels, and the Windows lane under wine. Sourced after setup.sh, not run.

# Starts an Xvfb when there is no display (stopped when the script exits) and puts Qt offscreen.
vorlenta_start_display() {
  vorlenta_xvfb_pid=""
  if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
    local display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    vorlenta_xvfb_pid=$!
    export DISPLAY="$display"
    trap '[ -n "$vorlenta_xvfb_pid" ] && kill "$vorlenta_xvfb_pid" 2>/dev/null || true' EXIT
  fi
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
}

# Runs the native labels unit, gui and browser with VORLENTA_JOBS at once (browser tests at most 8,
# each runs a chromium of its own); returns 1 when any test failed.
vorlenta_run_native_labels() {
  local status=0 label label_jobs
  local browser_jobs=$(( VORLENTA_JOBS > 8 ? 8 : VORLENTA_JOBS ))
  for label in unit gui browser; do
    say "tests: $label"
    label_jobs="$VORLENTA_JOBS"
    [ "$label" = browser ] && label_jobs="$browser_jobs"
    ctest --test-dir "$VORLENTA_ROOT/build/default" -L "^${label}\$" -j "$label_jobs" --output-on-failure --timeout 600 || status=1
  done
  return $status
}

# Builds the Windows lane and runs its tests under wine; returns 1 when any test failed.
vorlenta_run_wine_lane() {
  say "building the Windows lane (mingw)"
  vorlenta_configure_and_build mingw
  export WINEPREFIX="$VORLENTA_ROOT/build/mingw/wineprefix"
  export WINEDEBUG=-all
  # A private HOME and no menu builder keep links and menu entries that the installer tests make
  # off the host.
  export HOME="$VORLENTA_ROOT/build/mingw/home"
  mkdir -p "$HOME"
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "creating the wine prefix"
    DISPLAY= /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || /usr/lib/wine/wineserver -w 2>/dev/null || true
  fi
  say "tests: wine"
  # The installer's windows need the display started above.
  ctest --test-dir "$VORLENTA_ROOT/build/mingw" -L '^wine$' -j 4 --output-on-failure --timeout 600 || return 1
}
