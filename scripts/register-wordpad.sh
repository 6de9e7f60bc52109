#!/usr/bin/env bash
# Registers a build's WordPad stand-in for the user who runs this, where the program looks for WordPad first (the
# user's own HKEY_CLASSES_ROOT, before the machine's):
#   bash scripts/register-wordpad.sh <builddir>
# Machine-wide registrations are for installed programs that only root may replace (the package registers
# /usr/lib/velmorin/velmorin-wordpad): a program in a checkout can be replaced by whoever owns the checkout, so a
# build from source is registered for its own user only.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: bash scripts/register-wordpad.sh <builddir>" >&2
    exit 2
fi
bin=$(cd "$1/bin" && pwd)
wordpad="$bin/velmorin-wordpad"
reg="$bin/velmorin-reg"
key='Wordpad.Document.1\Protocol\StdFileEditing\Server'
for tool in "$wordpad" "$reg"; do
    if [ ! -x "$tool" ]; then
        echo "register-wordpad: $tool is missing; build first" >&2
        exit 1
    fi
done

# The path goes in as one argument: no shell ever re-reads it.
"$reg" set --user HKEY_CLASSES_ROOT "$key" '' "$wordpad"
echo "WordPad stand-in registered for $(id -un): $wordpad"

# An earlier set-up registered this build machine-wide: that registration goes.
if [ "$(id -u)" -eq 0 ] && [ "$("$reg" get --machine HKEY_CLASSES_ROOT "$key" '' 2>/dev/null || true)" = "$wordpad" ]; then
    "$reg" delete --machine HKEY_CLASSES_ROOT "$key" ''
    echo "The machine-wide registration of $wordpad was taken away."
fi
