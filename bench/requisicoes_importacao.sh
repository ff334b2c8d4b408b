#!/usr/bin/env bash
# What one order of the import benchmark asks of each database: a Firebird trace session on
# the test server watches one run of bench_importacao_pedidos and counts, for the worker's
# attachments only, the statements prepared and executed and the transactions started and
# ended, per order. The ERP is the database whose statements name PEDRES. Other programs'
# attachments on the same server are left out, so tests may run meanwhile.
#
# Needs the test server (bash scripts/start-services.sh; source <state>/env.sh): the trace
# logs in with VARNHOLT_TEST_FB_USER and VARNHOLT_TEST_FB_PASSWORD, passed in the
# environment, never on a command line.
#   bash bench/requisicoes_importacao.sh <bench_importacao_pedidos> [--async] [N]
set -euo pipefail
BENCH=$(realpath "${1:?the bench_importacao_pedidos program}")
shift
N=1000
for a in "$@"; do [ "$a" = --async ] || N=$a; done
: "${VARNHOLT_TEST_FB_HOST:?source the test services env.sh first}"
export ISC_USER=$VARNHOLT_TEST_FB_USER ISC_PASSWORD=$VARNHOLT_TEST_FB_PASSWORD

WORK=$(mktemp -d)
trap 'kill "$TRACE" 2>/dev/null || true; rm -rf "$WORK"' EXIT
# VARNHOLT_TRACE_TEXTO=<file> also keeps the statements run, with their counts.
cat >"$WORK/trace.conf" <<'EOF'
database
{
	enabled = true
	log_connections = true
	log_transactions = true
	log_statement_prepare = true
	log_statement_finish = true
	time_threshold = 0
	max_sql_length = 100
}
EOF
NAME="importacao-$$"
fbtracemgr -se "$VARNHOLT_TEST_FB_HOST:service_mgr" -start -name "$NAME" \
  -config "$WORK/trace.conf" >"$WORK/trace.txt" 2>&1 &
TRACE=$!
sleep 1
"$BENCH" "$@"
sleep 2
SESSION=$(fbtracemgr -se "$VARNHOLT_TEST_FB_HOST:service_mgr" -list |
  awk -v n="$NAME" '/Session ID:/ { id = $3 } /name:/ && $2 == n { print id }')
[ -n "$SESSION" ] && fbtracemgr -se "$VARNHOLT_TEST_FB_HOST:service_mgr" -stop -id "$SESSION" >/dev/null
wait "$TRACE" 2>/dev/null || true

WORKER=$(dirname "$BENCH")/../tests/support/pedido_worker
awk -v n="$N" -v worker="$(basename "$WORKER")" '
  # An event: its time stamp line, then the database and attachment, then (for remote ones)
  # the process, then the text; a statement event carries its SQL further down.
  /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-.*\) / { ev = $NF; ultimo = ev; linha = 1; next }
  linha == 1 {
    linha = 2
    if (match($0, /\(ATT_[0-9]+/)) {
      att = $1 " " substr($0, RSTART + 1, RLENGTH - 1)
      db[att] = $1
    }
    next
  }
  linha == 2 {
    linha = 3
    if (index($0, worker)) do_worker[att] = 1
  }
  ev != "" && linha == 3 {
    if (do_worker[att]) {
      if (ev == "PREPARE_STATEMENT") prep[db[att]]++
      else if (ev == "EXECUTE_STATEMENT_FINISH") exec[db[att]]++
      else if (ev == "START_TRANSACTION") tra[db[att]]++
      else if (ev == "COMMIT_TRANSACTION" || ev == "ROLLBACK_TRANSACTION" ||
               ev == "COMMIT_RETAINING" || ev == "ROLLBACK_RETAINING") fim[db[att]]++
    }
    ev = ""
  }
  do_worker[att] && /PEDRES/ { erp[db[att]] = 1 }
  /^-------------------------------------/ { texto = 1; next }
  texto { if (ultimo == "EXECUTE_STATEMENT_FINISH" && do_worker[att]) sql[db[att] " | " substr($0, 1, 90)]++; texto = 0 }
  END {
    if (ENVIRON["VARNHOLT_TRACE_TEXTO"] != "")
      for (k in sql) printf "%10.2f %s\n", sql[k] / n, k > ENVIRON["VARNHOLT_TRACE_TEXTO"]
    printf "%-12s %10s %10s %10s %10s %10s\n", "per order", "prepared", "executed", "started",
      "ended", "requests"
    for (d in db) seen[db[d]] = 1
    for (d in seen) {
      if (!(d in exec)) continue
      total = prep[d] + exec[d] + tra[d] + fim[d]
      printf "%-12s %10.2f %10.2f %10.2f %10.2f %10.2f\n", (d in erp) ? "ERP" : "integration",
        prep[d] / n, exec[d] / n, tra[d] / n, fim[d] / n, total / n
    }
  }' "$WORK/trace.txt"
