#!/bin/sh
# The time from Record to the first captured sample: 20 starts on a warm
# sound server (after one take that is not counted), and one start on each
# of 5 servers that have just started.
#   bench/record_start.sh [build/release/bin]
set -eu
bin=${1:-build/release/bin}
here=$(dirname "$0")
echo "== warm server, 20 starts"
"$here/../scripts/with-pulse" "$bin/record_start_bench" --starts 20 --warm-up
echo "== servers that have just started, 5 starts"
for i in 1 2 3 4 5; do
    "$here/../scripts/with-pulse" "$bin/record_start_bench" --starts 1 | sed -n 's/^start  1/server '"$i"'/p'
done
