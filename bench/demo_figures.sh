#!/bin/bash
# The demo's figures, one run: how long testbed/run-camera takes until the camera answers
# (web server, ONVIF and RTSP, in the deployed arrangement and in server mode; the build is
# not counted), and the CPU the streaming stand-in (GStreamer's RTSP server with x264, a
# stand-in for the camera's hardware encoder) spends idle and serving one client stream1.
# The camera joins a network namespace this script makes (not this machine's own) with
# --host-lan, so the client sits where a client on this machine would.
#   bench/demo_figures.sh [SECONDS]   (as root, after a host build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
export CAMERA_BUILD_DIR=${CAMERA_BUILD_DIR:-$src/build/host} CAMERA_SOURCE_DIR=$src
seconds=${1:-20}
work=$(mktemp -d /var/tmp/demo-figures.XXXXXX)
unshare --net -- sh -c 'ip link set lo up && exec sleep 3600' &
holder=$!
demo=
cleanup() {
  [ -n "$demo" ] && kill -TERM "$demo" 2>/dev/null && wait "$demo" 2>/dev/null
  kill "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
sleep 0.5
here_ns() { nsenter --net="/proc/$holder/ns/net" -- "$@"; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

for mode in deployed server; do
  start=$(date +%s.%N)
  nsenter --net="/proc/$holder/ns/net" -- "$src/testbed/run-camera" --mode "$mode" --host-lan \
    </dev/null >"$work/$mode.log" 2>&1 &
  demo=$!
  for _ in $(seq 600); do grep -q "^camera up" "$work/$mode.log" && break; sleep 0.1; done
  up=$(date +%s.%N)
  echo "$mode: $(grep '^camera up' "$work/$mode.log") inside the sandbox;" \
    "$(awk -v a="$start" -v b="$up" 'BEGIN {printf "%.1f", b - a}') s from run-camera's start"
  if [ "$mode" = deployed ]; then
    for _ in $(seq 600); do grep -q "stays on this machine" "$work/$mode.log" && break; sleep 0.1; done
    pid=$(pgrep -f "$src/testbed/videoserver/rtsp-server" | head -1)
    before=$(ticks "$pid"); sleep "$seconds"; idle=$(($(ticks "$pid") - before))
    here_ns timeout $((seconds + 20)) gst-launch-1.0 -q rtspsrc location=rtsp://admin:admin@10.99.0.2/onvif/stream1 \
      ! fakesink >/dev/null 2>&1 &
    client=$!
    sleep 3  # the stream's set-up
    before=$(ticks "$pid"); sleep "$seconds"; busy=$(($(ticks "$pid") - before))
    kill "$client" 2>/dev/null; wait "$client" 2>/dev/null || true
    awk -v i="$idle" -v b="$busy" -v s="$seconds" -v hz="$hz" 'BEGIN {
      printf "streaming stand-in CPU (one core = 100%%): idle %.0f%%, one client on stream1 %.0f%%\n",
             100 * i / hz / s, 100 * b / hz / s }'
    grep "^stream1:" "$work/$mode.log" | head -1 | sed 's/^/  tour: /'
  fi
  kill -TERM "$demo"; wait "$demo" 2>/dev/null || true; demo=
done
