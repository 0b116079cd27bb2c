#!/usr/bin/env bash
# Starts and stops the one Wine server that the Wine tests share, so that each program start
# costs a fraction of a second instead of a server start.
#   wine_server.sh start STATE_FILE   make a prefix in a new temporary folder, start a
#                                     persistent wineserver, write the folder to STATE_FILE
#   wine_server.sh stop STATE_FILE    end the server and every Wine process of that prefix,
#                                     remove the folder
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/wine_env.sh"
action=$1 state=$2

start() {
    local folder
    find_wine
    folder=$(mktemp -d "${TMPDIR:-/tmp}/zv-wine.XXXXXX")
    echo "$folder" >"$state"
    use_wine_folder "$folder"
    mkdir -p "$WINEPREFIX" "$HOME"
    # Persistent for at most 10 minutes after the last Wine program ended, so that an
    # interrupted test run cannot leave it behind for good; stop ends it by its id.
    setsid "$WINESERVER" --foreground --persistent=600 </dev/null >/dev/null 2>&1 &
    echo $! >"$folder/wineserver.pid"
    # Wait for its socket: a Wine program started before it is there starts a server of its
    # own, and ours then ends (seen on a loaded machine).
    local id i ready=""
    id="server-$(stat -c '%D' "$WINEPREFIX")-$(printf '%x' "$(stat -c '%i' "$WINEPREFIX")")"
    for i in $(seq 600); do
        compgen -G "/tmp/wine-*/$id/socket" >/dev/null || compgen -G "/tmp/.wine-$(id -u)/$id/socket" >/dev/null &&
            { ready=1; break; }
        kill -0 "$(cat "$folder/wineserver.pid")" 2>/dev/null || fail "the wineserver ended before it was ready"
        sleep 0.1
    done
    [ -n "$ready" ] || fail "the wineserver made no socket ($id) in 60 s"
    # The first start fills the prefix (several seconds).
    timeout 300 "$WINE" wineboot --init </dev/null >"$folder/wineboot.log" 2>&1 ||
        { cat "$folder/wineboot.log" >&2; fail "wineboot could not make the prefix"; }
    kill -0 "$(cat "$folder/wineserver.pid")" 2>/dev/null || fail "the wineserver ended"
    echo "Wine prefix in $folder, wineserver $(cat "$folder/wineserver.pid")"
}

stop() {
    local folder pid i
    [ -s "$state" ] || return 0
    folder=$(cat "$state")
    use_wine_folder "$folder"
    find_wine
    # wineserver -k ends the Wine processes of this prefix (and the server with them).
    timeout 30 "$WINESERVER" -k 2>/dev/null || true
    if [ -s "$folder/wineserver.pid" ]; then
        pid=$(cat "$folder/wineserver.pid")
        for i in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            [ "$i" -eq 20 ] && kill -TERM "$pid" 2>/dev/null
            [ "$i" -eq 40 ] && kill -KILL "$pid" 2>/dev/null
            sleep 0.1
        done
        ! kill -0 "$pid" 2>/dev/null || fail "wineserver $pid did not end"
    fi
    case "$folder" in
        */zv-wine.*) rm -rf "$folder" ;;
    esac
    rm -f "$state"
    echo "Wine stopped, $folder removed"
}

case "$action" in
    start) start ;;
    stop) stop ;;
    *) fail "usage: wine_server.sh start|stop STATE_FILE" ;;
esac
