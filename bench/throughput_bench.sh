#!/usr/bin/env bash
# Throughput of `velmorin --export` against LibreOffice's own `soffice --headless --convert-to pdf` of the same files
# in one process, side by side in one run, on three batches:
#   (a) the shipped samples repeated to 100 documents
#   (b) 200 generated one-page documents
#   (c) 20 generated documents of 30 pages or more
# For each: the wall time of both (office start-up included), their ratio (goal: at most 1.0 with the default
# lanes), the ratio with 1, 2 and N lanes (`--jobs`), and the share of a core that the Velmorin process itself used.
# Then (d): one document of 300 pages, and the share of a core that Velmorin uses while it waits for the office.
# With --memory COUNT it then converts COUNT one-page documents and prints the memory of Velmorin and of its offices
# as the run goes (the curve must stay flat); --memory-only leaves out the batches.
#   bash bench/throughput_bench.sh <builddir> [--lanes "1 2 4"] [--memory 2000] [--memory-only]
# Needs the README's set-up (the queue and LibreOffice). Prints through the PDF printer as the caller.
set -euo pipefail

build=$(cd "${1:?usage: bash bench/throughput_bench.sh <builddir> [--lanes LIST] [--memory COUNT]}" && pwd)
shift
cores=$(nproc)
default_lanes=$((cores < 8 ? cores : 8))
lanes="1 2 $default_lanes"
memory=0
batches=1
while [ $# -gt 0 ]; do
    case "$1" in
        --lanes) lanes=$2; shift 2 ;;
        --memory) memory=$2; shift 2 ;;
        --memory-only) batches=0; shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
lanes=$(tr ' ' '\n' <<<"$lanes" | sort -un | tr '\n' ' ')
velmorin="$build/bin/velmorin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one_page() { # file, number
    cat >"$1" <<RTF
{\rtf1\ansi\deff0{\fonttbl{\f0 Times New Roman;}{\f1 Arial;}}
{\f1\fs28\b Letter $2\par}
\f0\fs24 Dear reader,\par\par
This is generated one-page document number $2. It holds a few lines of ordinary text, as a short letter
would: \b bold\b0, \i italic\i0, and a list of figures: 12.50, 99.00, 1 024.\par\par
Kind regards,\par The benchmark\par}
RTF
}

long_document() { # file, number, pages
    {
        printf '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}\n'
        for p in $(seq 1 "$3"); do
            printf '{\\f1\\fs28\\b Report %s, chapter %s\\par}\n\\f0\\fs22 ' "$2" "$p"
            for l in $(seq 1 12); do
                printf 'Paragraph %s of chapter %s: the figures of the quarter rose by %s.%s percent, ' "$l" "$p" "$l" "$p"
                printf 'as the tables of the appendix show in full; the reasons are given below.\\par\n'
            done
            [ "$p" -lt "$3" ] && printf '\\page\n'
        done
        printf '}\n'
    } >"$1"
}

mkdir -p "$work/a" "$work/b" "$work/c"
samples=("$build"/bin/Samples/*.rtf)
for i in $(seq 0 99); do
    s=${samples[$((i % ${#samples[@]}))]}
    cp "$s" "$work/a/$(printf '%03d' "$i")-$(basename "$s")"
done
for i in $(seq -w 1 200); do one_page "$work/b/letter-$i.rtf" "$i"; done
for i in $(seq -w 1 20); do long_document "$work/c/report-$i.rtf" "$i" 32; done

# Wall seconds of a command (its output dropped); the CPU seconds of its own process (not its children's) go to $work/cpu.
timed() {
    local t0 t1 pid utime=0 stime=0 ticks
    ticks=$(getconf CLK_TCK)
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        if read -r -a f 2>/dev/null <"/proc/$pid/stat"; then
            # Fields after the command name: utime is 14, stime 15 (counting from 1).
            local rest=${f[*]}
            rest=${rest##*) }
            read -r -a g <<<"$rest"
            utime=${g[11]:-$utime}
            stime=${g[12]:-$stime}
        fi
        sleep 0.05
    done
    wait "$pid" || true
    t1=$(date +%s.%N)
    awk -v u="$utime" -v s="$stime" -v t="$ticks" 'BEGIN { printf "%.2f\n", (u + s) / t }' >"$work/cpu"
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f\n", b - a }'
}

soffice_time() { # folder
    local out="$work/ref-$(basename "$1")" profile
    profile=$(mktemp -d)
    mkdir -p "$out"
    timed soffice -env:UserInstallation=file://"$profile" --headless --convert-to pdf --outdir "$out" "$1"/*.rtf
    rm -rf "$profile"
}

velmorin_time() { # folder, lanes
    local out="$work/out-$(basename "$1")-$2"
    rm -rf "$out"
    timed "$velmorin" --export -q -j "$2" -o "$out" --report "$work/report.jsonl" "$1"
    local failed
    failed=$(grep -c '"status":"failed"' "$work/report.jsonl" || true)
    [ "$failed" -eq 0 ] || echo "warning: $failed documents failed in $(basename "$1") with $2 lanes" >&2
}

printf '%s cores; default lanes: %s\n\n' "$cores" "$default_lanes"
for batch in a b c; do
    [ "$batches" -eq 1 ] || break
    n=$(ls "$work/$batch" | wc -l)
    case $batch in
        a) title="(a) the samples repeated to $n documents" ;;
        b) title="(b) $n one-page documents" ;;
        c) title="(c) $n documents of 32 pages" ;;
    esac
    ref=$(soffice_time "$work/$batch")
    printf '%s\n  soffice --convert-to, one process:   %6.2f s\n' "$title" "$ref"
    for l in $lanes; do
        t=$(velmorin_time "$work/$batch" "$l")
        cpu=$(cat "$work/cpu")
        mark=""
        [ "$l" -eq "$default_lanes" ] && mark="  <- default"
        awk -v l="$l" -v t="$t" -v r="$ref" -v c="$cpu" -v m="$mark" 'BEGIN {
            printf "  velmorin --export -j %-2d             %6.2f s  ratio %.2f  Velmorin itself: %.1f%% of a core%s\n",
                l, t, t / r, 100 * c / t, m }'
    done
    echo
done

if [ "$batches" -eq 1 ]; then
    # A long wait: the office lays out and prints 300 pages while Velmorin only watches.
    mkdir -p "$work/d"
    long_document "$work/d/long.rtf" 1 300
    t=$(velmorin_time "$work/d" 1)
    cpu=$(cat "$work/cpu")
    awk -v t="$t" -v c="$cpu" 'BEGIN {
        printf "(d) one document of 300 pages\n  velmorin --export -j 1                %6.2f s  Velmorin itself: %.1f%% of a core\n\n",
            t, 100 * c / t }'
fi

if [ "$memory" -gt 0 ]; then
    mkdir -p "$work/m"
    for i in $(seq -w 1 "$memory"); do one_page "$work/m/letter-$i.rtf" "$i"; done
    echo "memory over $memory documents with $default_lanes lanes (resident MB)"
    printf '  %8s  %10s  %10s\n' documents Velmorin offices
    "$velmorin" --export -q -j "$default_lanes" -o "$work/out-m" "$work/m" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        done_count=$( (find "$work/out-m" -name '*.pdf' 2>/dev/null || true) | wc -l)
        v=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
        o=0
        for p in $(pgrep -f "soffice.bin.*velmorin_${pid}_" || true); do
            o=$((o + $(awk '/VmRSS/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)))
        done
        awk -v d="$done_count" -v v="${v:-0}" -v o="$o" 'BEGIN { printf "  %8d  %10.1f  %10.1f\n", d, v / 1024, o / 1024 }'
        sleep 10
    done
    wait "$pid" || true
fi
