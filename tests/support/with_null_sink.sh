#!/usr/bin/env bash
# Runs a command with a private PulseAudio server whose only device is a null sink ("zyv_null"),
# so that playback can be tested for real on a machine without a sound card. The server lives in
# its own runtime folder and is stopped by its PID; PULSE_SERVER names it, because the tests point
# XDG_RUNTIME_DIR elsewhere. A source remapped from the sink's monitor is the one input device (Qt
# lists no monitor as an input), so that recording hears what is played. Without pulseaudio the command runs as it is (the tests then skip).
# A null sink that no stream asks for a short latency renders in blocks of two seconds, and a
# recorder of its monitor then hears nothing for up to that long: a recorder asking for 50 ms
# lives beside the command, so that what is played reaches the tests' recorders at once.
set -u
if ! command -v pulseaudio >/dev/null; then
  exec "$@"
fi
runtime="$(mktemp -d)"
pulse_home="$(mktemp -d)"
cleanup() {
  if [ -n "${keeper_pid:-}" ]; then kill "$keeper_pid" 2>/dev/null; wait "$keeper_pid" 2>/dev/null; fi
  if [ -n "${pulse_pid:-}" ]; then kill "$pulse_pid" 2>/dev/null; wait "$pulse_pid" 2>/dev/null; fi
  rm -rf "$runtime" "$pulse_home"
}
trap cleanup EXIT
mkdir -p "$runtime/pulse"
XDG_RUNTIME_DIR="$runtime" HOME="$pulse_home" pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
  --disallow-module-loading=no \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$runtime/pulse/native" \
  --load="module-null-sink sink_name=zyv_null" \
  --load="module-remap-source master=zyv_null.monitor source_name=zyv_null_input" >/dev/null 2>&1 &
pulse_pid=$!
for _ in $(seq 1 100); do
  [ -S "$runtime/pulse/native" ] && break
  sleep 0.05
done
if [ -S "$runtime/pulse/native" ]; then
  export PULSE_SERVER="unix:$runtime/pulse/native" ZYV_TEST_NULL_SINK=zyv_null
  if command -v parec >/dev/null; then
    parec -d zyv_null.monitor --raw --latency-msec=50 >/dev/null 2>&1 &
    keeper_pid=$!
  fi
fi
"$@"
rc=$?
exit $rc
