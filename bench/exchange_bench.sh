#!/bin/sh
# Export and import against the peer tools, on the same audio and disk:
#   - MP3 export of one 10-minute section (44.1 kHz mono 16-bit, 128 kbit/s)
#     by qlntool export vs lame -b 128 on the section as a WAV file;
#   - MP3 import of that MP3 into a new meeting by qlntool import vs
#     mpg123 -w decoding it to a WAV file;
#   - the peak memory of exporting a 2-hour meeting (22,050 Hz mono 16-bit,
#     one section) as one WAV file and as one MP3 file.
# Times are user + system CPU seconds and wall seconds, median of 3 runs.
#
#   bench/exchange_bench.sh [build/release] [minutes of the long meeting: 120]
set -eu

build=${1:-build/release}
long=${2:-120}
qlntool=$(cd "$build/bin" && pwd)/qlntool
[ -x "$qlntool" ] || { echo "exchange_bench: $qlntool not built" >&2; exit 1; }
for tool in lame mpg123 python3; do
    command -v $tool >/dev/null || { echo "exchange_bench: $tool is needed (scripts/install-deps)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "exchange_bench: /usr/bin/time is needed (package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-exchange-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"

# Speech-like test audio: tones that change every second and swell three
# times a second, with a little noise.
wav() { # <file> <rate> <seconds>
    python3 - "$1" "$2" "$3" <<'EOF'
import math, random, struct, sys, wave
path, rate, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
random.seed(1)
# One minute of audio, repeated: a pure-Python loop over hours of samples
# would take longer than the benchmark.
minute = bytearray()
for i in range(60 * rate):
    t = i / rate
    f = 180 + (int(t) * 37) % 220
    env = 0.5 + 0.5 * math.sin(2 * math.pi * 3 * t)
    v = env * (0.4 * math.sin(2 * math.pi * f * t) + 0.2 * math.sin(2 * math.pi * 2.7 * f * t))
    v += random.uniform(-0.02, 0.02)
    minute += struct.pack("<h", int(max(-1, min(1, v)) * 32000))
with wave.open(path, "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    whole, rest = divmod(int(seconds * rate), 60 * rate)
    for _ in range(whole):
        w.writeframesraw(bytes(minute))
    w.writeframesraw(bytes(minute[: rest * 2]))
EOF
}

# run <label> <command...>: "cpu wall peakKiB" of the median-wall run of 3.
run() {
    label=$1; shift
    for i in 1 2 3; do
        /usr/bin/time -f "%U %S %e %M" -o "$work/t" "$@" >/dev/null 2>&1
        awk '{ printf "%.2f %.2f %d\n", $1 + $2, $3, $4 }' "$work/t"
    done | sort -k2 -n | sed -n 2p >"$work/$label"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }

echo "generating audio..."
wav "$work/talk.wav" 44100 600
"$qlntool" new "$work/m.qln" --rate 44100 --channels 1 --bits 16 >/dev/null
"$qlntool" import "$work/m.qln" "$work/talk.wav" >/dev/null

run ours_mp3 "$qlntool" export "$work/m.qln" "$work/ours.mp3" --section 1 --bitrate 128
run lame_mp3 lame --quiet -b 128 "$work/talk.wav" "$work/lame.mp3"
set -- $(cat "$work/ours_mp3") && oc=$1 ow=$2
set -- $(cat "$work/lame_mp3") && lc=$1 lw=$2
echo "MP3 export of 10 min: qlntool ${oc} s CPU (${ow} s wall), lame ${lc} s CPU (${lw} s wall); CPU ratio $(ratio "$oc" "$lc")"

"$qlntool" new "$work/empty.qln" --rate 44100 --channels 1 --bits 16 >/dev/null
run ours_import sh -c "cp '$work/empty.qln' '$work/i.qln' && '$qlntool' import '$work/i.qln' '$work/lame.mp3'"
run cp_only sh -c "cp '$work/empty.qln' '$work/i.qln'"
run mpg123_dec mpg123 -q -w "$work/dec.wav" "$work/lame.mp3"
set -- $(cat "$work/ours_import") && ic=$1 iw=$2
set -- $(cat "$work/mpg123_dec") && mc=$1 mw=$2
echo "MP3 import of 10 min: qlntool ${ic} s CPU (${iw} s wall, saving the meeting included), mpg123 -w ${mc} s CPU (${mw} s wall); CPU ratio $(ratio "$ic" "$mc")"

echo "generating a ${long}-minute meeting..."
wav "$work/long.wav" 22050 $((long * 60))
"$qlntool" new "$work/long.qln" --rate 22050 --channels 1 --bits 16 >/dev/null
"$qlntool" import "$work/long.qln" "$work/long.wav" >/dev/null
rm -f "$work/long.wav"
run long_wav "$qlntool" export "$work/long.qln" "$work/long_out.wav" --all
run long_mp3 "$qlntool" export "$work/long.qln" "$work/long_out.mp3" --all --bitrate 64
set -- $(cat "$work/long_wav") && echo "${long}-minute meeting to one WAV: ${2} s wall, peak memory $(($3 / 1024)) MiB"
set -- $(cat "$work/long_mp3") && echo "${long}-minute meeting to one MP3: ${2} s wall, peak memory $(($3 / 1024)) MiB"
