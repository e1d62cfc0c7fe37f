# Shared by the scripts: a private Wine session (prefix, HOME, display, sound)
# whose helper processes are remembered by process id and stopped exactly.
# Source it; then qv_session_start DIR, and qv_session_stop at the end.

QV_TOP=${QV_TOP:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
QV_CACHE=${QUORVEL_CACHE:-/var/cache/quorvel-deps}
QV_WINVER=${QUORVEL_WINVER:-win7}
QV_PIDS=()
QV_TEMPLATE_VERSION=2

# The processor the tests run on: i686 where this machine executes 32-bit code,
# else x86_64 under wine64 (a 64-bit prefix).
qv_detect_arch() {
  if [ -n "${QUORVEL_ARCH:-}" ]; then echo "$QUORVEL_ARCH"
  elif /usr/lib/wine/wine --version >/dev/null 2>&1; then echo i686
  else echo x86_64; fi
}
QV_ARCH=$(qv_detect_arch)
if [ "$QV_ARCH" = i686 ]; then
  export WINEARCH=win32
  QV_WINE=/usr/lib/wine/wine
else
  export WINEARCH=win64
  QV_WINE=/usr/lib/wine/wine64
fi
export WINELOADER=$QV_WINE
wine() { "$QV_WINE" "$@"; }
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# The template prefix: created once (wineboot is slow), copied for each session.
qv_prefix_template() {
  local t="$QV_CACHE/wine-template-$QV_ARCH"
  if [ "$(cat "$t/.ready" 2>/dev/null)" != "$QV_TEMPLATE_VERSION" ]; then
    echo "session: creating the Wine prefix template (once)" >&2
    rm -rf "$t"; mkdir -p "$t"
    local home; home=$(mktemp -d)
    (
      export WINEPREFIX="$t/prefix" HOME="$home"
      unset DISPLAY
      wine wineboot -i >/dev/null 2>&1 || true
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f >/dev/null 2>&1
      # No window manager under Xvfb: unmanaged windows close without waiting for one.
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      wineserver -w
    )
    [ -f "$t/prefix/system.reg" ] || { echo "session: wineboot failed" >&2; return 1; }
    echo "$home" >"$t/.home"
    rm -rf "$home"
    echo "$QV_TEMPLATE_VERSION" >"$t/.ready"
  fi
  echo "$t"
}

# Points the prefix's user folders (Desktop, Documents ...) at the session's HOME.
qv_relink_user_folders() {
  local prefix=$1 oldhome=$2 newhome=$3 link target
  while IFS= read -r link; do
    target=$(readlink "$link")
    case "$target" in
      "$oldhome"|"$oldhome"/*)
        target="$newhome${target#"$oldhome"}"
        # The desktop folder is a folder of its own, so tests see only their files there.
        [ "$(basename "$link")" = Desktop ] && target="$newhome/Desktop"
        mkdir -p "$target"
        ln -sfn "$target" "$link" ;;
    esac
  done < <(find "$prefix/drive_c/users" -maxdepth 2 -type l)
}

qv_free_display() {
  local n
  for n in $(seq 90 190); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { echo "$n"; return 0; }
  done
  return 1
}

qv_session_start() {
  local dir=$1 t
  t=$(qv_prefix_template) || return 1
  rm -rf "$dir"; mkdir -p "$dir/home/Desktop" "$dir/xdg/data" "$dir/xdg/config" "$dir/xdg/cache" "$dir/runtime"
  chmod 700 "$dir/runtime"
  cp -a "$t/prefix" "$dir/prefix"
  export QV_SESSION="$dir"
  export WINEPREFIX="$dir/prefix" HOME="$dir/home"
  export XDG_DATA_HOME="$dir/xdg/data" XDG_CONFIG_HOME="$dir/xdg/config" XDG_CACHE_HOME="$dir/xdg/cache"
  export XDG_RUNTIME_DIR="$dir/runtime"
  qv_relink_user_folders "$WINEPREFIX" "$(cat "$t/.home")" "$HOME"

  if [ -z "${DISPLAY:-}" ]; then
    local n; n=$(qv_free_display) || { echo "session: no free display" >&2; return 1; }
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    QV_PIDS+=($!)
    export DISPLAY=":$n"
    local i; for i in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi

  if command -v pulseaudio >/dev/null; then
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
      --load="module-null-sink sink_name=nullsink" --load="module-native-protocol-unix" \
      >"$dir/pulse.log" 2>&1 &
    QV_PIDS+=($!)
    export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
    for i in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.1; done
  fi

  wine reg add 'HKCU\Software\Wine' /v Version /d "$QV_WINVER" /f >/dev/null 2>&1
  wineserver -p
  echo "${QV_PIDS[*]}" >"$dir/pids"
}

qv_session_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
  local pid
  for pid in "${QV_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${QV_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  QV_PIDS=()
}
