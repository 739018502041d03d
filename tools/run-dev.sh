#!/usr/bin/env bash
# `make run`: starts the dev build of Ostrel against the local dev service, with a
# throwaway Codex home and data folder under build/run/. Without a display it
# runs under Xvfb (signing in then confirms by itself) and writes a screenshot to
# build/run/screenshot.png. Ctrl-C stops everything this script started.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${OSTREL_BIN:-build/dev/src/ostrel}
state=build/run
[[ -x "$bin" ]] || { echo "missing $bin: run 'make build' first" >&2; exit 1; }
rm -rf "$state"
mkdir -p "$state/codex" "$state/data" "$state/runtime"
chmod 700 "$state/runtime"

pids=()
cleanup() {
  trap - EXIT INT TERM
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Reads the first line a background process writes to a file.
first_line() {
  local file=$1 n
  for ((n = 0; n < 200; n++)); do
    if [[ -s "$file" ]] && IFS= read -r line < "$file"; then
      printf '%s\n' "$line"
      return 0
    fi
    sleep 0.05
  done
  echo "no output in $file" >&2
  return 1
}

headless=0
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  headless=1
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$state/display" 2>/dev/null &
  pids+=($!)
  export DISPLAY=":$(first_line "$state/display")"
fi
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  dbus-daemon --session --nofork --print-address=1 > "$state/bus" 2>/dev/null &
  pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS=$(first_line "$state/bus")
fi

service_flags=(--port 0)
((headless)) && service_flags+=(--auto-confirm 3)
node tools/dev-service/server.mjs "${service_flags[@]}" > "$state/dev-service.out" 2> "$state/dev-service.log" &
pids+=($!)
api_base=$(first_line "$state/dev-service.out")
api_base=${api_base#listening }

echo "dev service:  $api_base (log: $state/dev-service.log)"
echo "Codex home:   $state/codex"
echo "data folder:  $state/data/com.ostrel.desktop"
echo "display:      $DISPLAY$( ((headless)) && echo ' (Xvfb)')"

extra_env=()
if ((headless)); then
  # No browser here: the system's handler for web addresses writes them to a log
  # instead (the dev service confirms the sign-in ticket by itself).
  mkdir -p "$state/data/applications" "$state/config"
  cat > "$state/data/applications/ostrel-dev-opener.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Ostrel dev opener
Exec=sh -c 'printf "%%s\\n" "\$1" >> "$PWD/$state/opened.log"' sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
DESKTOP
  printf '[Default Applications]\nx-scheme-handler/http=ostrel-dev-opener.desktop\nx-scheme-handler/https=ostrel-dev-opener.desktop\n' \
    > "$state/config/mimeapps.list"
  extra_env+=(XDG_CONFIG_HOME="$PWD/$state/config")
  echo "opened pages: $state/opened.log"
fi

"$bin" --version
CODEX_HOME="$PWD/$state/codex" "$bin" config status

env "${extra_env[@]}" CODEX_HOME="$PWD/$state/codex" XDG_DATA_HOME="$PWD/$state/data" \
  XDG_RUNTIME_DIR="$PWD/$state/runtime" OSTREL_API_BASE="$api_base" "$bin" &
app=$!
pids+=("$app")

if ((headless)); then
  for ((n = 0; n < 100; n++)); do
    xdotool search --onlyvisible --name '^Ostrel$' >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 2  # let the page draw
  import -window root "$state/screenshot.png" && echo "screenshot:   $state/screenshot.png"
fi
echo "Ostrel is running; Ctrl-C stops it."
wait "$app"
