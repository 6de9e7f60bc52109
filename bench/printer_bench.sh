#!/usr/bin/env bash
# Seconds per one-page job through the Tamberlyn PDF Writer queue, and the share of it spent in Ghostscript.
#   bash bench/printer_bench.sh <builddir> [jobs]
# Needs the queue (sudo bash printer/setup.sh <builddir>). Sets OutputFile in the caller's registry.
set -euo pipefail

build=${1:?usage: bash bench/printer_bench.sh <builddir> [jobs]}
jobs=${2:-20}
queue=Tamberlyn_PDF_Writer
reg="$build/bin/velmorin-reg"
key='Software\Tamberlyn PDF Writer'

lpstat -p "$queue" >/dev/null 2>&1 || { echo "queue $queue is missing: run printer/setup.sh first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/page.ps" <<'PS'
%!PS-Adobe-3.0
%%Pages: 1
%%EndComments
%%Page: 1 1
/Times-Roman findfont 12 scalefont setfont
72 760 moveto (Velmorin benchmark page: one page of plain text, as a short letter would be.) show
72 740 moveto (The quick brown fox jumps over the lazy dog. 0123456789) show
showpage
%%EOF
PS

now() { date +%s.%N; }

"$reg" set --user HKEY_CURRENT_USER "$key" BypassSaveAs 1
start=$(now)
for i in $(seq 1 "$jobs"); do
    out="$work/out-$i.pdf"
    "$reg" set --user HKEY_CURRENT_USER "$key" OutputFile "$out"
    lp -d "$queue" "$work/page.ps" >/dev/null
    # The job is through when its PDF is in place and the queue is empty again.
    for _ in $(seq 1 3000); do
        [ -f "$out" ] && [ -z "$(lpstat -o "$queue" 2>/dev/null)" ] && break
        sleep 0.02
    done
    [ -f "$out" ] || { echo "job $i produced no PDF (see /var/log/cups/error_log)" >&2; exit 1; }
done
total=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')

gs_start=$(now)
for i in $(seq 1 "$jobs"); do
    gs -q -dSAFER -dBATCH -dNOPAUSE -sstdout=%stderr -sDEVICE=pdfwrite -sOutputFile=- - <"$work/page.ps" >"$work/gs.pdf"
done
gs_total=$(awk -v a="$gs_start" -v b="$(now)" 'BEGIN { print b - a }')

awk -v n="$jobs" -v t="$total" -v g="$gs_total" 'BEGIN {
    printf "jobs: %d\n", n
    printf "seconds per one-page job through the queue: %.3f\n", t / n
    printf "seconds per job in Ghostscript: %.3f (%.0f%% of the job)\n", g / n, 100 * g / t
}'
