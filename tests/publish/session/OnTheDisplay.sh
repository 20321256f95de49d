#!/bin/sh
# Runs a test program on Qt's xcb platform where there is an X display (offscreen otherwise), so that
# the office's window is embedded in ours and real X input events reach both. The keyboard library
# under xcb reads a string past its end, which the sanitizer's strict string checks stop at.
if [ -n "${DISPLAY:-}" ]; then
  QT_QPA_PLATFORM=xcb
  ASAN_OPTIONS=$(printf '%s' "${ASAN_OPTIONS:-}" | sed 's/strict_string_checks=1/strict_string_checks=0/')
  export QT_QPA_PLATFORM ASAN_OPTIONS
fi
exec "$@"
