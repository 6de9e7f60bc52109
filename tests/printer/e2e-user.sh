#!/usr/bin/env bash
# The ordinary user that end-to-end tests print as: the PDF printer takes no jobs of root. When the tests run as
# root, "add" makes a throwaway account (allowed to manage queues, as the tests do with throwaway queues, through
# the lpadmin group without a password) with the build's WordPad stand-in registered for it, as the README's set-up
# registers it for the developer; "run" runs a test as that account, and "remove" takes the account away with all
# it left. As an ordinary user the tests run as that user, and add and remove do nothing.
#   bash tests/printer/e2e-user.sh add BUILDDIR | remove | run PROGRAM [ARGS...]
set -euo pipefail

user=velmorin-e2e

if [ "$(id -u)" -ne 0 ]; then
    [ "${1:-}" = run ] && { shift; exec "$@"; }
    exit 0
fi

remove_user() {
    local uid
    uid=$(id -u "$user" 2>/dev/null) || return 0
    # What the tests started as the account (an office left behind) goes with it, and so do its print jobs.
    for pid in $(pgrep -U "$uid" || true); do kill -KILL "$pid" 2>/dev/null || true; done
    cancel -u "$user" 2>/dev/null || true
    userdel -r "$user" 2>/dev/null || userdel "$user"
}

case "${1:-}" in
    add)
        remove_user # left over from a run that was killed
        useradd --create-home --shell /bin/sh --groups lpadmin "$user"
        home=$(getent passwd "$user" | cut -d: -f6)
        chmod 0700 "$home"
        top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
        build=${2:?usage: e2e-user.sh add BUILDDIR}
        runuser -u "$user" -- env HOME="$home" bash "$top/scripts/register-wordpad.sh" "$build"
        ;;
    remove)
        remove_user
        ;;
    run)
        shift
        home=$(getent passwd "$user" | cut -d: -f6) || {
            echo "e2e-user: the account $user is missing (ctest makes it with the fixture test e2e_user_add)" >&2
            exit 1
        }
        exec runuser -u "$user" -- env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_DATA_HOME \
            -u XDG_CACHE_HOME HOME="$home" USER="$user" LOGNAME="$user" "$@"
        ;;
    *)
        echo "usage: bash tests/printer/e2e-user.sh add BUILDDIR | remove | run PROGRAM [ARGS...]" >&2
        exit 2
        ;;
esac
