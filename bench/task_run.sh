#!/usr/bin/env bash
# What a headless task run costs over its floor, on the quick start's folder (embedded
# engine; run scripts/quickstart.sh first). Times N runs of demo task 1 (operation 30,
# which builds no operation), N processes that only open both databases and query each
# once, and N such opens inside one process. Prints mean and median in milliseconds.
#   bash bench/task_run.sh [folder] [N]      (defaults: ~/varnholt-demo, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
FOLDER=$(realpath -m "${1:-$HOME/varnholt-demo}")
N=${2:-20}
BUILD=$(realpath -m "${BUILD_DIR:-$PWD/build-release}")
if [ ! -f "$FOLDER/Connection.INI" ]; then
  echo "no $FOLDER/Connection.INI: run bash scripts/quickstart.sh $FOLDER first" >&2
  exit 2
fi
export FIREBIRD_LOCK="$FOLDER/.firebird-lock"
mkdir -p "$FIREBIRD_LOCK" "$BUILD"

if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVARNHOLT_BENCH=ON &&
       cmake --build "$BUILD" -j"$(nproc)" --target varnholt bench_connect; } >"$BUILD/bench-build.log" 2>&1; then
  tail -n 40 "$BUILD/bench-build.log"
  exit 1
fi
VARNHOLT="$BUILD/src/varnholt"
CONNECT="$BUILD/bench/bench_connect"

# Microseconds of one run of the command; a failing run ends the benchmark.
micros() {
  local t0 t1
  t0=$(date +%s%N)
  if ! "$@" >/dev/null 2>&1; then
    echo "failed: $*" >&2
    return 1
  fi
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}

stats() {
  sort -n | awk -v label="$1" '{ v[NR] = $1 / 1000; s += v[NR] }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%s: N=%d mean %.1f ms, median %.1f ms\n", label, NR, s / NR, m }'
}

echo "folder $FOLDER, N=$N"
for _ in $(seq "$N"); do micros env VARNHOLT_HOME="$FOLDER" "$VARNHOLT" TAREFA 1; done |
  stats "varnholt TAREFA 1 (operation 30), one process each"
for _ in $(seq "$N"); do micros "$CONNECT" "$FOLDER" 1; done |
  stats "connect both + one query each, one process each"
"$CONNECT" "$FOLDER" "$N"
