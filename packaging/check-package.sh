#!/usr/bin/env bash
# Installs the package that `bash scripts/velmorin.sh package` made, checks the installed program, printer and
# registration, then purges the package and checks that they are gone. Run as root (CI runs it after the tests).
# The package takes the place of a printer set up from a build while it is installed; afterwards the check puts
# back what it found (the build's printer and the machine's WordPad registration), so the build's tests still run.
#   sudo bash packaging/check-package.sh <builddir>
set -euo pipefail

build=$(cd "${1:?usage: sudo bash packaging/check-package.sh <builddir>}" && pwd)
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
queue=Tamberlyn_PDF_Writer
program_dir=/usr/lib/velmorin
backend=/usr/lib/cups/backend/cpw2
machine_hive=/etc/Tamberlyn/registry/HKEY_CLASSES_ROOT.reg
wordpad_key='Wordpad.Document.1\Protocol\StdFileEditing\Server'
printer_key='Software\Tamberlyn PDF Writer'
policy=tamberlyn-pdf-writer
gs_account=tamberlyn-gs
# The printer takes no jobs of root: the check prints as a throwaway user of its own.
checker=velmorin-pkg-check
start_seconds=120

fail() {
    echo "check-package: FAILED: $*" >&2
    exit 1
}
step() { echo "== [${SECONDS}s] $*"; }

debs=("$build"/velmorin_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $build: run bash scripts/velmorin.sh package"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)

# What the check found, to put back afterwards.
build_printer=false
if lpstat -v "$queue" 2>/dev/null | grep -q "cpw2:"; then build_printer=true; fi
machine_wordpad=$("$build/bin/velmorin-reg" get --machine HKEY_CLASSES_ROOT "$wordpad_key" '' 2>/dev/null || true)

work=$(mktemp -d)
app_pid=
watch_pid=
office_groups=()
installed=false
purge() {
    env DEBIAN_FRONTEND=noninteractive apt-get purge -y -o DPkg::Lock::Timeout=600 velmorin
}
remove_checker() {
    local uid
    uid=$(id -u "$checker" 2>/dev/null) || return 0
    for pid in $(pgrep -U "$uid" || true); do kill -KILL "$pid" 2>/dev/null || true; done
    cancel -u "$checker" 2>/dev/null || true
    userdel -r "$checker" 2>/dev/null || userdel "$checker" || true
}
cleanup() {
    if [ -n "$watch_pid" ]; then kill "$watch_pid" 2>/dev/null || true; fi
    if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi
    # The office runs in a process group of its own (its guard ends it too once the program has gone).
    for group in "${office_groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null || true; done
    # A failed check does not leave the package behind.
    if $installed; then purge || true; fi
    remove_checker
    # The machine as the check found it: the build's printer, the machine's WordPad registration.
    if $build_printer && ! bash "$top/printer/setup.sh" "$build" > /dev/null; then
        echo "check-package: the build's printer could not be set up again" >&2
    fi
    if [ -n "$machine_wordpad" ]; then
        "$build/bin/velmorin-reg" set --machine HKEY_CLASSES_ROOT "$wordpad_key" '' "$machine_wordpad" || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

step "Installing $deb"
installed=true
env DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=600 --no-install-recommends "$deb"

step "The program answers through /usr/bin/velmorin"
[ "$(readlink -f /usr/bin/velmorin)" = "$program_dir/velmorin" ] || fail "/usr/bin/velmorin does not lead to $program_dir"
answer=$(/usr/bin/velmorin --version)
[ "$answer" = "Velmorin $version" ] || fail "velmorin --version said '$answer', the package is $version"

step "Printer, registration, menu entry"
[ "$(stat -c '%U:%G %a' "$backend")" = "root:root 700" ] || fail "$backend is not root's with mode 0700"
lpstat -v "$queue" | grep -q "cpw2:" || fail "the queue $queue is missing or has another device"
# An ordinary user must read the machine-wide registration.
registered=$(setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$program_dir/velmorin-reg" get --machine HKEY_CLASSES_ROOT "$wordpad_key" '') || true
[ "$registered" = "$program_dir/velmorin-wordpad" ] || fail "WordPad stand-in registered as '$registered'"
desktop-file-validate /usr/share/applications/velmorin.desktop
for size in 16 22 24 32 48 64 128 256; do
    [ -s "/usr/share/icons/hicolor/${size}x$size/apps/velmorin.png" ] || fail "no $size pixel icon"
done

step "Ghostscript's account and the printer's policy"
getent passwd "$gs_account" >/dev/null || fail "there is no account $gs_account for Ghostscript"
grep -q "^<Policy $policy>" /etc/cups/cupsd.conf || fail "cupsd.conf has no policy $policy"
lpoptions -p "$queue" >/dev/null || fail "the queue $queue cannot be read"

step "A job with OutputFile set gives that PDF, as the user who printed"
remove_checker
useradd --create-home --shell /bin/sh "$checker"
checker_home=$(getent passwd "$checker" | cut -d: -f6)
as_checker() { runuser -u "$checker" -- env HOME="$checker_home" "$@"; }
reg_user() { as_checker "$program_dir/velmorin-reg" "$1" --user HKEY_CURRENT_USER "$printer_key" "${@:2}"; }
as_checker mkdir -m 0700 "$checker_home/out"
pdf="$checker_home/out/installed check.pdf"
printf '%s\n' '%!PS-Adobe-3.0' '%%Pages: 1' '%%EndComments' '%%Page: 1 1' \
    '/Helvetica findfont 24 scalefont setfont 72 700 moveto (Printed by the installed package) show showpage' \
    '%%EOF' | as_checker tee "$checker_home/job.ps" > /dev/null
reg_user set OutputFile "$pdf"
reg_user set BypassSaveAs 1
job=$(as_checker lp -d "$queue" "$checker_home/job.ps" < /dev/null | sed -n 's/^request id is \([^ ]*\) .*/\1/p')
[ -n "$job" ] || fail "the job was not accepted"
for _ in $(seq 1 120); do
    lpstat -o "$queue" 2>/dev/null | grep -q "^$job " || break
    sleep 0.5
done
[ "$(head -c 5 "$pdf" 2>/dev/null)" = "%PDF-" ] || fail "job $job gave no PDF at $pdf"
[ "$(stat -c '%U %a' "$pdf")" = "$checker 600" ] || fail "the PDF is not its owner's alone: $(stat -c '%U %a' "$pdf")"
pdftotext "$pdf" - | grep -q "Printed by the installed package" || fail "the PDF does not hold the job's text"

step "The window starts offscreen from /usr/bin/velmorin and finds its files"
home="$work/home"
mkdir -p "$home" "$work/tmp"
# The start-up reads the skin and lists the Samples folder in the program folder: watch for that from outside.
inotifywait -m -r -e open --format '%w%f' "$program_dir/x" "$program_dir/Samples" > "$work/opened" 2> "$work/watch.log" &
watch_pid=$!
for _ in $(seq 1 50); do
    grep -q "Watches established" "$work/watch.log" && break
    sleep 0.1
done
env -u XDG_CONFIG_HOME HOME="$home" TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen /usr/bin/velmorin > "$work/velmorin.log" 2>&1 &
app_pid=$!
# The start-up has done its work once the office that the word processor check starts has come and gone: the
# office module loaded from the program folder, and the window is up.
office_seen=false
started=false
for _ in $(seq 1 $((start_seconds * 5))); do
    kill -0 "$app_pid" 2>/dev/null || break
    children=$(pgrep -P "$app_pid" || true)
    for child in $children; do
        [[ " ${office_groups[*]} " == *" $child "* ]] || office_groups+=("$child")
        # The office listens on the private pipe that the program names.
        if ps -o args= -p "$child" | grep -q -- "--accept=pipe,name=velmorin_"; then office_seen=true; fi
    done
    if [ -z "$children" ] && $office_seen; then
        started=true
        break
    fi
    sleep 0.2
done
alive=false
kill -0 "$app_pid" 2>/dev/null && alive=true
kill -TERM "$app_pid" 2>/dev/null || true
for _ in $(seq 1 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$app_pid" 2>/dev/null || true
app_pid=
kill "$watch_pid"
watch_pid=
$alive || fail "the program ended during its start: $(cat "$work/velmorin.log")"
$started || fail "the program did not start its office within $start_seconds s: $(cat "$work/velmorin.log")"
echo "The office came and went (process ${office_groups[*]}); the window is up."
grep -qx "$program_dir/x/o.cjs" "$work/opened" || fail "the program did not read its skin $program_dir/x/o.cjs"
grep -qx "$program_dir/Samples/" "$work/opened" || fail "the program did not list $program_dir/Samples"
grep -q "^Snapshot=." "$home/.config/Tamberlyn.conf" || fail "the program did not record its sample files"

step "Purging the package"
installed=false
purge
if lpstat -p "$queue" >/dev/null 2>&1; then fail "the queue $queue is still there"; fi
[ ! -e "$backend" ] || fail "the backend $backend is still there"
[ ! -e "$program_dir" ] && [ ! -e /usr/bin/velmorin ] || fail "program files are still there"
if grep -qs "$program_dir/velmorin-wordpad" "$machine_hive"; then fail "the WordPad stand-in is still registered"; fi
if grep -qs "Tamberlyn PDF Writer: begin" /etc/cups/cupsd.conf; then fail "the printer's policy is still in cupsd.conf"; fi
[ -s "$pdf" ] && [ -s "$home/.config/Tamberlyn.conf" ] || fail "the purge took the user's PDF or settings"

echo "check-package: the package $version installs, works and purges cleanly"
