#!/bin/sh
# Runs the script interpreter's loop benchmark and the same loop in Lua 5.4
# side by side, alternating, so that both see the same machine load:
#   while (i < n) { s = s + i; i = i + 1 }
# Usage: bench/loop_vs_lua.sh [build folder] [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-"$root/build/bench"}
rounds=${2:-3}
n=10000000

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELT_BENCH=ON -DBRELT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_script_loop >/dev/null

i=1
while [ "$i" -le "$rounds" ]; do
    brelt=$("$build/bench_script_loop" --benchmark_filter="BM_LoopScript/$n" --benchmark_format=csv 2>/dev/null |
        awk -F, '/BM_LoopScript/ { printf "%.2f", $(NF-1) * 1e9 }')
    lua=$(lua5.4 "$here/loop.lua" "$n" | awk '{ print $2 }')
    echo "round $i: brelt $brelt ns per iteration, lua5.4 $lua ns per iteration"
    i=$((i + 1))
done
