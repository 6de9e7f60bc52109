#!/usr/bin/env bash
# Registers a build's WordPad stand-in machine-wide, where the program looks for WordPad:
#   bash scripts/register-wordpad.sh <builddir>
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: bash scripts/register-wordpad.sh <builddir>" >&2
    exit 2
fi
bin=$(cd "$1/bin" && pwd)
wordpad="$bin/velmorin-wordpad"
reg="$bin/velmorin-reg"
for tool in "$wordpad" "$reg"; do
    if [ ! -x "$tool" ]; then
        echo "register-wordpad: $tool is missing; build first" >&2
        exit 1
    fi
done

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Every user reads the machine's registrations: the folders must be open to them (the store makes new folders
# private).
as_root install -d -m 0755 /etc/Tamberlyn /etc/Tamberlyn/registry
# The path goes in as one argument: no shell ever re-reads it.
as_root "$reg" set --machine HKEY_CLASSES_ROOT 'Wordpad.Document.1\Protocol\StdFileEditing\Server' '' "$wordpad"
echo "WordPad stand-in registered: $wordpad"
