#!/usr/bin/env bash
# Installs the companion PDF printer "Tamberlyn PDF Writer": the cpw2 backend built in <builddir>,
# a running cupsd, and the queue. Run as root; running it again changes nothing.
#   sudo bash printer/setup.sh <builddir>
set -euo pipefail

queue=Tamberlyn_PDF_Writer
description="Tamberlyn PDF Writer"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-}

if [ -z "$build" ]; then
    echo "usage: sudo bash printer/setup.sh <builddir>" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "printer/setup.sh must run as root (it installs a CUPS backend and creates a queue)" >&2
    exit 1
fi
backend="$build/printer/cpw2"
if [ ! -x "$backend" ]; then
    echo "The backend $backend is missing: build the project first (cmake --build $build)" >&2
    exit 1
fi

# CUPS runs a backend as root only when root owns it and nobody else may touch it; the backend needs
# root to act as the job's owner.
backend_dir=$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)/backend
install -o root -g root -m 0700 "$backend" "$backend_dir/cpw2"

scheduler_running() {
    lpstat -r 2>/dev/null | grep -q "is running"
}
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
    -D "$description" -L "This computer" -v cpw2: -P "$here/TamberlynPDFWriter.ppd"
    -o printer-op-policy=authenticated -o printer-error-policy=abort-job -o printer-is-shared=false
)
lpadmin -p "$queue" "${queue_options[@]}" 2> >(grep -v "drivers are deprecated" >&2)
# Queues made before the PDF route still carry the PostScript renderer choice; nothing uses it any more.
lpadmin -p "$queue" -R pdftops-renderer-default
# Enabling also restarts a queue that an earlier failure stopped.
cupsenable "$queue"
cupsaccept "$queue"
echo "Printer queue $queue (\"$description\") is ready."
