#!/usr/bin/env bash
# Installs the companion PDF printer "Tamberlyn PDF Writer": the cpw2 backend built in <builddir>, the account
# that Ghostscript runs as, the printer's privacy policy in cupsd.conf, a running cupsd, and the queue. Run as root;
# running it again changes nothing.
#   sudo bash printer/setup.sh <builddir>
# The package keeps a copy as /usr/lib/velmorin/printer-setup.sh and calls it with:
#   --installed   create the queue from the installed backend and PPD (the queue only if the scheduler runs)
#   --remove      delete the queue and the printer's policy
set -euo pipefail

queue=Tamberlyn_PDF_Writer
description="Tamberlyn PDF Writer"
policy=tamberlyn-pdf-writer
gs_account=tamberlyn-gs
# Seconds after which the scheduler itself cancels a job that did not ask for another limit (the backend ends
# every job at the PPD's *TamberlynTimeLimit, whatever the job asks).
cancel_after=900
cupsd_conf=/etc/cups/cupsd.conf
begin_mark="# Tamberlyn PDF Writer: begin"
end_mark="# Tamberlyn PDF Writer: end"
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

# Waits up to ten seconds for the scheduler to answer.
wait_for_scheduler() {
    for _ in $(seq 1 50); do
        scheduler_running && return 0
        sleep 0.2
    done
    return 1
}

# cupsd.conf without the blocks of ours.
cupsd_conf_without_ours() {
    awk -v begin="$begin_mark" -v end="$end_mark" '
        $0 == begin { skip = 1; next }
        $0 == end { skip = 0; next }
        !skip { print }
    ' "$cupsd_conf"
}

# cupsd.conf with the blocks of ours:
# - the queue's own policy: printing needs the scheduler to know who prints (a local user is known by the socket's
#   peer credentials, without a prompt), so a job that claims another user's name is refused; reading the queue's
#   jobs and subscriptions needs it too, so a job's name and origin are shown to its owner and the administrators
#   only, never to a claimed name; and only administrators may subscribe to the printer's events, which carry the
#   names of every user's jobs;
# - in the server's default policy: listing the jobs of all printers at once needs the same login, because the
#   scheduler decides what is private in such a list by the default policy and the name the client claims.
cupsd_conf_with_ours() {
    local default_policy
    default_policy=$(awk 'tolower($1) == "defaultpolicy" { print $2 }' "$cupsd_conf" | tail -n 1)
    cupsd_conf_without_ours | awk -v begin="$begin_mark" -v end="$end_mark" -v policy="$policy" \
        -v default_policy="${default_policy:-default}" '
        { print }
        tolower($0) ~ "^[ \t]*<policy[ \t]+" tolower(default_policy) ">[ \t]*$" {
            print begin
            print "  <Limit Get-Jobs>"
            print "    AuthType Default"
            print "    Order deny,allow"
            print "  </Limit>"
            print end
        }
        END {
            print begin
            print "<Policy " policy ">"
            print "  JobPrivateAccess default"
            print "  JobPrivateValues default"
            print "  SubscriptionPrivateAccess default"
            print "  SubscriptionPrivateValues default"
            print "  <Limit Create-Job Print-Job Print-URI Validate-Job Get-Jobs Get-Job-Attributes Get-Subscriptions Get-Subscription-Attributes>"
            print "    AuthType Default"
            print "    Order deny,allow"
            print "  </Limit>"
            print "  <Limit Create-Printer-Subscription>"
            print "    AuthType Default"
            print "    Require user @SYSTEM"
            print "    Order deny,allow"
            print "  </Limit>"
            print "  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job CUPS-Get-Document>"
            print "    AuthType Default"
            print "    Require user @OWNER @SYSTEM"
            print "    Order deny,allow"
            print "  </Limit>"
            print "  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default>"
            print "    AuthType Default"
            print "    Require user @SYSTEM"
            print "    Order deny,allow"
            print "  </Limit>"
            print "  <Limit Pause-Printer Resume-Printer Enable-Printer Disable-Printer Pause-Printer-After-Current-Job Hold-New-Jobs Release-Held-New-Jobs Deactivate-Printer Activate-Printer Restart-Printer Shutdown-Printer Startup-Printer Promote-Job Schedule-Job-After Cancel-Jobs CUPS-Accept-Jobs CUPS-Reject-Jobs>"
            print "    AuthType Default"
            print "    Require user @SYSTEM"
            print "    Order deny,allow"
            print "  </Limit>"
            print "  <Limit Cancel-Job CUPS-Authenticate-Job>"
            print "    AuthType Default"
            print "    Require user @OWNER @SYSTEM"
            print "    Order deny,allow"
            print "  </Limit>"
            print "  <Limit All>"
            print "    Order deny,allow"
            print "  </Limit>"
            print "</Policy>"
            print end
        }'
}

# Writes cupsd.conf as `wanted` says (with or without), and has a running scheduler read it again. Nothing is
# written, and the scheduler is left alone, when the file already says that.
update_cupsd_conf() {
    local wanted=$1 new
    [ -f "$cupsd_conf" ] || return 0
    new=$(mktemp "$cupsd_conf.XXXXXX")
    if [ "$wanted" = with ]; then cupsd_conf_with_ours > "$new"; else cupsd_conf_without_ours > "$new"; fi
    if cmp -s "$new" "$cupsd_conf"; then
        rm -f "$new"
        return 0
    fi
    chmod --reference="$cupsd_conf" "$new"
    chown --reference="$cupsd_conf" "$new"
    mv "$new" "$cupsd_conf"
    if scheduler_running; then
        # The scheduler reads its configuration again on SIGHUP.
        kill -HUP $(pgrep -x cupsd) 2>/dev/null || true
        sleep 1
        wait_for_scheduler || true
    fi
}

if [ "$mode" = remove ]; then
    if ! scheduler_running; then
        echo "The CUPS scheduler is not running: the queue $queue was left in place." >&2
    elif lpstat -p "$queue" >/dev/null 2>&1; then
        lpadmin -x "$queue"
        echo "Printer queue $queue removed."
    fi
    update_cupsd_conf without
    exit 0
fi

# Ghostscript runs as an account of its own, never as the printing user nor as lp.
if ! getent passwd "$gs_account" >/dev/null; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
        --comment "Tamberlyn PDF Writer Ghostscript" "$gs_account"
fi
update_cupsd_conf with

# CUPS runs a backend as root only when root owns it and nobody else may touch it; the backend needs
# root to act as the job's owner and to bound the job in time.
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
    wait_for_scheduler || { echo "cupsd did not start" >&2; exit 1; }
fi

# Everything the queue is, in one place (the package creates the same queue from this list):
# - a PPD of ours that takes PDF, so the office's PDF reaches the backend unchanged;
# - the policy above: the owner the backend acts as is the real submitter, and the jobs' names stay theirs;
# - printer-error-policy=abort-job: a failed job (missing folder, full disk) ends alone and the queue takes the next;
# - job-cancel-after-default: the scheduler's own deadline for a job that asks for none;
# - not shared: the backend writes only jobs submitted on this machine anyway.
queue_options=(
    -D "$description" -L "This computer" -v cpw2: -P "$ppd_dir/TamberlynPDFWriter.ppd"
    -o printer-op-policy="$policy" -o printer-error-policy=abort-job -o printer-is-shared=false
    -o job-cancel-after-default="$cancel_after"
)
# Right after a reload the scheduler may not know the policy yet.
for attempt in $(seq 1 20); do
    if lpadmin -p "$queue" "${queue_options[@]}" 2> >(grep -v "drivers are deprecated" >&2); then
        break
    fi
    [ "$attempt" -lt 20 ] || { echo "The queue $queue could not be set up" >&2; exit 1; }
    sleep 0.5
done
# Queues made before the PDF route still carry the PostScript renderer choice; nothing uses it any more.
lpadmin -p "$queue" -R pdftops-renderer-default
# Enabling also restarts a queue that an earlier failure stopped.
cupsenable "$queue"
cupsaccept "$queue"
echo "Printer queue $queue (\"$description\") is ready."
