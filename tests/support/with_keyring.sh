#!/usr/bin/env bash
# Runs a command inside a private session bus with an unlocked Secret Service (gnome-keyring), so
# that the real credential store can be tested without touching the user's keyring. The bus
# listens in the private runtime folder, and every folder made here is removed at the end.
set -u
export HOME="$(mktemp -d)" XDG_RUNTIME_DIR="$(mktemp -d)" XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  bus_config="$XDG_RUNTIME_DIR/session.conf"
  cat >"$bus_config" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$XDG_RUNTIME_DIR</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-run-session --config-file="$bus_config" -- bash -c \
    'eval "$(printf pw | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"; export ZYV_TEST_KEYRING=1; exec "$@"' _ "$@"
else
  "$@"
fi
