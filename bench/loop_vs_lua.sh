#!/bin/sh
# Runs the script interpreter's loop benchmark and the same loop in Lua 5.4
# side by side, alternating, so that both see the same machine load:
#   while (i < n) { s = s + i; i = i + 1 }
# Prints each round, the medians and a verdict: the interpreter's iteration
# must cost no more than Lua's.
#
# Usage: bench/loop_vs_lua.sh [build folder] [rounds]
# With BRELT_CALLGRIND=1 it also counts the instructions of one iteration of
# each under valgrind's callgrind, from the difference between a run of
# 10000000 and one of 1000000 iterations (start-up cancels out).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-"$root/build/bench"}
rounds=${2:-7}
n=10000000
short=1000000

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELT_BENCH=ON -DBRELT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_script_loop >/dev/null
bench="$build/bench_script_loop"

# Both runs on one core where the machine lets us pin them.
pin=""
if command -v taskset >/dev/null 2>&1 && taskset -c 1 true 2>/dev/null; then pin="taskset -c 1"; fi

# Prints "ns-per-iteration ns-per-opcode" of the benchmark's CSV row.
brelt_round() {
    $pin "$bench" --benchmark_filter="BM_LoopScript/$n\$" --benchmark_format=csv 2>/dev/null |
        awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); col[$i] = i } }
                 /BM_LoopScript/ { printf "%.2f %.3f\n", $col["ns_per_iteration"] * 1e9, $col["ns_per_opcode"] * 1e9 }'
}

lua_round() { $pin lua5.4 "$here/loop.lua" "$n" | awk '{ print $2 }'; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

results=$(mktemp)
trap 'rm -f "$results"' EXIT
i=1
while [ "$i" -le "$rounds" ]; do
    set -- $(brelt_round)
    ours=$1 opcode=$2
    lua=$(lua_round)
    echo "round $i: brelt $ours ns per iteration ($opcode ns per opcode), lua5.4 $lua ns per iteration"
    echo "$ours $opcode $lua" >>"$results"
    i=$((i + 1))
done

ours=$(awk '{ print $1 }' "$results" | median)
opcode=$(awk '{ print $2 }' "$results" | median)
lua=$(awk '{ print $3 }' "$results" | median)
echo "median of $rounds rounds: brelt $ours ns per iteration ($opcode ns per opcode), lua5.4 $lua ns per iteration"
awk -v ours="$ours" -v lua="$lua" 'BEGIN {
    printf "verdict: %s (brelt/lua5.4 = %.2f)\n", (ours <= lua ? "PASS, a brelt loop iteration costs no more than Lua 5.4'"'"'s" \
                                                               : "FAIL, a brelt loop iteration costs more than Lua 5.4'"'"'s"), ours / lua }'

if [ "${BRELT_CALLGRIND:-0}" != 0 ]; then
    # Instructions of the whole process under callgrind.
    count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | awk '/refs:/ { gsub(/,/, "", $NF); print $NF }'; }
    b_long=$(count "$bench" --benchmark_filter="BM_LoopScript/$n\$" --benchmark_min_time=0)
    b_short=$(count "$bench" --benchmark_filter="BM_LoopScript/$short\$" --benchmark_min_time=0)
    l_long=$(count lua5.4 "$here/loop.lua" "$n")
    l_short=$(count lua5.4 "$here/loop.lua" "$short")
    awk -v bl="$b_long" -v bs="$b_short" -v ll="$l_long" -v ls="$l_short" -v d=$((n - short)) 'BEGIN {
        printf "callgrind: brelt %.1f instructions per iteration (%.1f per opcode), lua5.4 %.1f instructions per iteration\n",
               (bl - bs) / d, (bl - bs) / d / 10, (ll - ls) / d }'
fi
