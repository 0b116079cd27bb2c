# Wine settings for the platform tests (sourced): a prefix and HOME of their own in a
# temporary folder, no debug output, no desktop menu entries. STATE_FILE names the file in
# which wine_server.sh start wrote that folder.
# shellcheck disable=SC2034 # WINE and WINESERVER are used by the scripts that source this
find_wine() {
    if command -v wine64 >/dev/null 2>&1; then
        WINE=$(command -v wine64)
    elif [ -x /usr/lib/wine/wine64 ]; then
        WINE=/usr/lib/wine/wine64
    else
        fail "wine64 is missing: install the packages listed in .ci/packages"
    fi
    # The server itself, not Debian's wrapper script (which adds options of its own).
    if [ -x /usr/lib/wine/wineserver64 ]; then
        WINESERVER=/usr/lib/wine/wineserver64
    else
        need_programs wineserver
        WINESERVER=$(command -v wineserver)
    fi
}

use_wine_folder() { # folder
    export WINEPREFIX=$1/prefix HOME=$1/home
    export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
    unset DISPLAY WAYLAND_DISPLAY
}

use_wine_state() { # state_file
    [ -s "$1" ] || fail "no Wine prefix: $1 is missing (the test Platform.Wine.Start did not run)"
    use_wine_folder "$(cat "$1")"
    find_wine
}
