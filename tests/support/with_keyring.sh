#!/usr/bin/env bash
# Runs a command inside a private session bus with an unlocked Secret Service (gnome-keyring), so
# that the real credential store can be tested without touching the user's keyring.
set -u
export HOME="$(mktemp -d)" XDG_RUNTIME_DIR="$(mktemp -d)" XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  exec dbus-run-session -- bash -c 'eval "$(printf pw | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"; export ZYV_TEST_KEYRING=1; exec "$@"' _ "$@"
fi
exec "$@"
