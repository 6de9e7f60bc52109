#!/usr/bin/env bash
# Installs the companion PDF printer "Tamberlyn PDF Writer": the cpw2 backend built in <builddir>,
# a running cupsd, and the queue. Run as root; running it again changes nothing.
#   sudo bash printer/setup.sh <builddir>
# The package keeps a copy as /usr/lib/velmorin/printer-setup.sh and calls it with:
#   --installed   create the queue from the installed backend and PPD, only if the scheduler runs
#   --remove      delete the queue
set -euo pipefail

queue=Tamberlyn_PDF_Writer
description="Tamberlyn PDF Writer"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ppd_dir=$here
build=${1:-}
mode=build
case "$build" in
    --installed) mode=installed; ppd_dir=/usr/share/ppd/velmorin ;;
    --remove) mode=remove ;;
    -*|"")
        echo "usage: sudo bash printer/setup.sh <builddir>  (or --installed, --remove)" >&2
        exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "printer/setup.sh must run as root (it installs a CUPS backend and creates a queue)" >&2
    exit 1
fi

scheduler_running() {
    lpstat -r 2>/dev/null | grep -q "is running"
}

if [ "$mode" = remove ]; then
    if ! scheduler_running; then
        echo "The CUPS scheduler is not running: the queue $queue was left in place." >&2
    elif lpstat -p "$queue" >/dev/null 2>&1; then
        lpadmin -x "$queue"
        echo "Printer queue $queue removed."
    fi
    exit 0
fi

# CUPS runs a backend as root only when root owns it and nobody else may touch it; the backend needs
# root to act as the job's owner.
backend_dir=$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)/backend
if [ "$mode" = installed ]; then
    # The package has put the backend in place.
    if [ ! -x "$backend_dir/cpw2" ]; then
        echo "The backend $backend_dir/cpw2 is missing: reinstall the velmorin package" >&2
        exit 1
    fi
    # A package's set-up never starts daemons of its own accord.
    if ! scheduler_running; then
        echo "The CUPS scheduler is not running: start it (sudo systemctl start cups), then run" \
             "sudo $here/$(basename "${BASH_SOURCE[0]}") --installed to create the queue $queue." >&2
        exit 0
    fi
else
    backend="$build/printer/cpw2"
    if [ ! -x "$backend" ]; then
        echo "The backend $backend is missing: build the project first (cmake --build $build)" >&2
        exit 1
    fi
    install -o root -g root -m 0700 "$backend" "$backend_dir/cpw2"
fi

if ! scheduler_running; then
    # No service manager here: start the daemon directly (it detaches by itself).
    if ! pgrep -x cupsd >/dev/null; then
        cupsd
    fi
    for _ in $(seq 1 50); do
        scheduler_running && break
        sleep 0.2
    done
    scheduler_running || { echo "cupsd did not start" >&2; exit 1; }
fi

# Everything the queue is, in one place (the package creates the same queue from this list):
# - a PPD of ours that takes PDF, so the office's PDF reaches the backend unchanged;
# - printer-op-policy=authenticated: the scheduler checks who submits a job (a local user by the socket's peer
#   credentials, without a prompt) and refuses a job that claims another user's name, so the owner the backend
#   acts as is the real submitter;
# - printer-error-policy=abort-job: a failed job (missing folder, full disk) ends alone and the queue takes the next;
# - not shared: the backend writes only jobs submitted on this machine anyway.
queue_options=(
    -D "$description" -L "This computer" -v cpw2: -P "$ppd_dir/TamberlynPDFWriter.ppd"
    -o printer-op-policy=authenticated -o printer-error-policy=abort-job -o printer-is-shared=false
)
lpadmin -p "$queue" "${queue_options[@]}" 2> >(grep -v "drivers are deprecated" >&2)
# Queues made before the PDF route still carry the PostScript renderer choice; nothing uses it any more.
lpadmin -p "$queue" -R pdftops-renderer-default
# Enabling also restarts a queue that an earlier failure stopped.
cupsenable "$queue"
cupsaccept "$queue"
echo "Printer queue $queue (\"$description\") is ready."
