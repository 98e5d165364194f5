#!/bin/sh
# The main window: time from start to the first paint of the window (median
# of 10 starts), and the CPU it takes while idle with the ticker running at
# the slow and the fast speed, over 30 s each, beside xclock updating every
# second on the same display (the peer: a small X11 program doing the least
# a clock can do).
#
#   scripts/with-x11 bench/window_bench.sh [build/release]
#
# The program runs on the simulated sound devices with its own settings in a
# temporary home; the figures go to stdout.
set -eu

build=${1:-build/release}
quillon=$(cd "$build/bin" && pwd)/quillon
[ -x "$quillon" ] || { echo "window_bench: $quillon not built" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "window_bench: run it through scripts/with-x11" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-window-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config/Orvalen" "$work/docs" "$work/tmp"
mkdir -m 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
export QUILLON_AUDIO=simulated

settings() { # <ticker speed>
    cat >"$work/config/Orvalen/Quillon.ini" <<EOF
[Software]
Orvalen\\Quillon\\4.5\\ShowInfo=OFF
Orvalen\\Quillon\\4.5\\AutoRun=OFF
Orvalen\\Quillon\\4.5\\CurrentFolder=$work/docs
Orvalen\\Quillon\\4.5\\MSpeed=$1
Orvalen\\Quillon\\4.5\\MDir=Left
EOF
}

ticks() { # <pid>: user + system clock ticks of the process so far
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

hz=$(getconf CLK_TCK)

# --- start to first paint ---------------------------------------------------
settings Slow
times=""
for i in 1 2 3 4 5 6 7 8 9 10; do
    QUILLON_TRACE_STARTUP=1 "$quillon" >"$work/out" 2>&1 &
    pid=$!
    n=0
    ms=""
    until [ -n "$ms" ]; do
        n=$((n + 1))
        [ $n -lt 100 ] || { echo "window_bench: no first paint" >&2; cat "$work/out" >&2; kill $pid; exit 1; }
        sleep 0.1
        ms=$(sed -n 's/.*first paint \([0-9][0-9]*\) ms.*/\1/p' "$work/out")
    done
    times="$times $ms"
    kill -TERM $pid
    wait $pid 2>/dev/null || true
done
median=$(echo $times | tr ' ' '\n' | sort -n | sed -n 5,6p | awk '{ s += $1 } END { print s / 2 }')
echo "start to first paint, 10 starts (ms):$times; median $median"

# --- idle CPU -----------------------------------------------------------------
percent() { # <ticks before> <ticks after> <seconds>
    awk -v a="$1" -v b="$2" -v hz="$hz" -v s="$3" 'BEGIN { printf "%.2f", (b - a) * 100 / hz / s }'
}

for speed in Slow Fast; do
    settings $speed
    "$quillon" >/dev/null 2>&1 &
    qpid=$!
    xclock -update 1 >/dev/null 2>&1 &
    cpid=$!
    sleep 3  # past the start-up
    q0=$(ticks $qpid) c0=$(ticks $cpid)
    sleep 30
    q1=$(ticks $qpid) c1=$(ticks $cpid)
    qcpu=$(percent "$q0" "$q1" 30) ccpu=$(percent "$c0" "$c1" 30)
    echo "idle CPU over 30 s, ticker $speed: quillon $qcpu %, xclock -update 1 $ccpu %"
    kill -TERM $qpid $cpid 2>/dev/null || true
    wait 2>/dev/null || true
done
