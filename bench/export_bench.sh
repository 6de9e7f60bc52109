#!/usr/bin/env bash
# Seconds per document through Velmorin's export run against `soffice --headless --convert-to pdf` in one process,
# on the shipped Samples and on 100 generated one-page documents. Prints both, their ratio once the run's fixed
# waits (0.5 s per document) are taken off, and the share of a core that the Velmorin process itself used.
# First, the printer handshake: the time from a job's end in the queue to the run noticing it (goal: under 50 ms
# median), over 20 one-page jobs.
#   bash bench/export_bench.sh <builddir>
# Needs the README's set-up (the queue and LibreOffice). Sets OutputFile in the caller's registry.
set -euo pipefail

build=$(cd "${1:?usage: bash bench/export_bench.sh <builddir>}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/generated"
for i in $(seq -w 1 100); do
    cat >"$work/generated/letter-$i.rtf" <<RTF
{\rtf1\ansi\deff0{\fonttbl{\f0 Times New Roman;}{\f1 Arial;}}
{\f1\fs28\b Letter $i\par}
\f0\fs24 Dear reader,\par\par
This is generated one-page document number $i. It holds a few lines of ordinary text, as a short letter
would: \b bold\b0, \i italic\i0, and a list of figures: 12.50, 99.00, 1 024.\par\par
Kind regards,\par The benchmark\par}
RTF
done

measure() { # name, files...
    local name=$1; shift
    local n=$#
    local out="$work/out-$name" ref="$work/ref-$name"
    mkdir -p "$out" "$ref"
    local report
    report=$(QT_QPA_PLATFORM=offscreen "$build/bin/bench_export" "$out/" "$@" 2>/dev/null) || true
    grep -q "^result Done.$" <<<"$report" || echo "warning: the run did not convert every document: $(grep "^result" <<<"$report")" >&2
    local vs vcpu waits
    vs=$(awk '/^seconds/ {print $2}' <<<"$report")
    vcpu=$(awk '/^cpu/ {print $2}' <<<"$report")
    waits=$(awk '/^fixed_waits/ {print $2}' <<<"$report")
    local t0 t1
    t0=$(date +%s.%N)
    soffice -env:UserInstallation=file://"$work/profile-$name" --headless --convert-to pdf --outdir "$ref" "$@" \
        >/dev/null 2>&1
    t1=$(date +%s.%N)
    awk -v name="$name" -v n="$n" -v vs="$vs" -v vcpu="$vcpu" -v waits="$waits" -v t0="$t0" -v t1="$t1" 'BEGIN {
        so = t1 - t0
        printf "%s (%d documents)\n", name, n
        printf "  Velmorin run:          %.3f s per document (%.1f s in all, %.1f s of it fixed waits)\n", vs / n, vs, waits
        printf "  soffice --convert-to:  %.3f s per document (%.1f s in all)\n", so / n, so
        printf "  ratio without waits:   %.2f\n", (vs - waits) / so
        printf "  Velmorin CPU share:    %.1f%% of one core while the run waited on the office and the printer\n", 100 * vcpu / vs
    }'
}

notice=$(QT_QPA_PLATFORM=offscreen "$build/bin/bench_export" --notice 20 2>/dev/null) || true
awk '/^notice_/ {v[$1] = $2} END {
    printf "printer handshake (%d jobs, %d failed)\n", v["notice_jobs"], v["notice_failed"]
    printf "  job ended -> run noticed:  %.1f ms median, %.1f ms p90, %.1f ms max (goal: under 50 ms median)\n",
        v["notice_ms_median"], v["notice_ms_p90"], v["notice_ms_max"]
}' <<<"$notice"

mapfile -t samples < <(find "$build/bin/Samples" -name '*.rtf' | sort)
measure samples "${samples[@]}"
mapfile -t generated < <(find "$work/generated" -name '*.rtf' | sort)
measure generated "${generated[@]}"
