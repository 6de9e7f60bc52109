#!/usr/bin/env bash
# Seconds per one-page job through the Tamberlyn PDF Writer queue: a PDF job (what the office sends, kept as it
# is) against a PostScript job of the same page (converted by Ghostscript in the backend), and the ratio. Also
# the work of the earlier route of the office's PDF, done by hand: PDF to PostScript (pdftocairo) and back to PDF
# (Ghostscript), without the queue.
#   bash bench/printer_bench.sh <builddir> [jobs]
# Needs the queue (sudo bash printer/setup.sh <builddir>). Sets OutputFile in the caller's registry. The printer
# takes no jobs of root: run as root, the benchmark runs as a throwaway user of its own.
set -euo pipefail

build=$(cd "${1:?usage: bash bench/printer_bench.sh <builddir> [jobs]}" && pwd)
jobs=${2:-20}

if [ "$(id -u)" -eq 0 ]; then
    bench_user=velmorin-bench
    userdel -r "$bench_user" 2>/dev/null || true
    useradd --create-home --shell /bin/sh "$bench_user"
    trap 'cancel -u "$bench_user" 2>/dev/null || true; userdel -r "$bench_user" 2>/dev/null || true' EXIT
    runuser -u "$bench_user" -- env HOME="$(getent passwd "$bench_user" | cut -d: -f6)" \
        bash "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")" "$build" "$jobs"
    exit
fi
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
# The same page as a PDF, as the office would send it.
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$work/page.pdf" "$work/page.ps"

now() { date +%s.%N; }

"$reg" set --user HKEY_CURRENT_USER "$key" BypassSaveAs 1
# Seconds per job for `jobs` jobs of the file: each sent when the one before is written and the queue is idle.
per_job() {
    local file=$1 name=$2 start
    start=$(now)
    for i in $(seq 1 "$jobs"); do
        local out="$work/$name-$i.pdf"
        "$reg" set --user HKEY_CURRENT_USER "$key" OutputFile "$out"
        lp -d "$queue" "$file" >/dev/null
        for _ in $(seq 1 3000); do
            [ -f "$out" ] && [ -z "$(lpstat -o "$queue" 2>/dev/null)" ] && break
            sleep 0.01
        done
        [ -f "$out" ] || { echo "$name job $i produced no PDF (see /var/log/cups/error_log)" >&2; exit 1; }
    done
    awk -v a="$start" -v b="$(now)" -v n="$jobs" 'BEGIN { print (b - a) / n }'
}

pdf=$(per_job "$work/page.pdf" pdf)
ps=$(per_job "$work/page.ps" ps)
start=$(now)
for _ in $(seq 1 "$jobs"); do
    pdftocairo -ps "$work/page.pdf" - |
        gs -q -dSAFER -dBATCH -dNOPAUSE -sstdout=%stderr -sDEVICE=pdfwrite -sOutputFile=- - >"$work/round.pdf"
done
round=$(awk -v a="$start" -v b="$(now)" -v n="$jobs" 'BEGIN { print (b - a) / n }')
awk -v n="$jobs" -v pdf="$pdf" -v ps="$ps" -v round="$round" 'BEGIN {
    printf "jobs of each kind: %d\n", n
    printf "seconds per one-page PDF job:        %.3f\n", pdf
    printf "seconds per one-page PostScript job: %.3f\n", ps
    printf "PDF job against PostScript job:      %.2f\n", pdf / ps
    printf "earlier route of a PDF, by hand (PDF to PostScript to PDF, no queue): %.3f s\n", round
}'
