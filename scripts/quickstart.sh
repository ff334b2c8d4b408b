#!/usr/bin/env bash
# Quick start: installs what is missing, builds the program (Release), makes a demo folder
# with an integration database and a demo ERP database (local files opened by the embedded
# Firebird engine, no server), writes its Connection.INI, runs demo task 1 headless and
# prints that task's log.
#   bash scripts/quickstart.sh [folder]      (default: ~/varnholt-demo)
# Run it as the user who will run the program: the database files are that user's. The
# folder's databases are made anew on each run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
FOLDER=$(realpath -m "${1:-$HOME/varnholt-demo}")
BUILD=$(realpath -m "${BUILD_DIR:-$ROOT/build-release}")
SCHEMA="$ROOT/tests/support"

echo "== packages"
bash scripts/install-deps.sh

echo "== build ($BUILD)"
mkdir -p "$BUILD"
if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$BUILD" -j"$(nproc)" --target varnholt; } >"$BUILD/quickstart-build.log" 2>&1; then
  tail -n 40 "$BUILD/quickstart-build.log"
  echo "build failed; the whole output is in $BUILD/quickstart-build.log" >&2
  exit 1
fi
VARNHOLT="$BUILD/src/varnholt"

mkdir -p "$FOLDER"
# The embedded engine's lock files. Its default, /tmp/firebird, is open only to root and
# group firebird (and missing where no server package made it).
export FIREBIRD_LOCK="$FOLDER/.firebird-lock"
mkdir -p "$FIREBIRD_LOCK"

isql() { isql-fb -q -bail -ch UTF8 -user SYSDBA "$@"; }

# A path as an SQL string literal.
quoted() { local q="'"; printf "'%s'" "${1//$q/$q$q}"; }

new_database() {  # file, then the scripts to run in it
  local file=$1
  shift
  rm -f "$file"
  echo "create database $(quoted "$file") default character set utf8;" | isql
  local script
  for script in "$@"; do isql -i "$script" "$file"; done
}

echo "== databases ($FOLDER)"
INTEGRATION="$FOLDER/integration.fdb"
ERP="$FOLDER/erp-demo.fdb"
new_database "$INTEGRATION" "$SCHEMA/integration_schema.sql" "$ROOT/sql/demo_integration.sql"
new_database "$ERP" "$SCHEMA/erp_schema.sql" "$ROOT/sql/demo_erp.sql"

# An empty HOST opens the file through the embedded engine, which asks for no password.
(
  umask 077
  cat >"$FOLDER/Connection.INI" <<EOF
[VORNCorp]
HOST=
USER=SYSDBA
PASSWORD=
DATABASE=$ERP

[LojaVirtual]
HOST=
USER=SYSDBA
PASSWORD=
DATABASE=$INTEGRATION
EOF
)

echo "== VARNHOLT_HOME=$FOLDER $VARNHOLT TAREFA 1"
rc=0
VARNHOLT_HOME="$FOLDER" "$VARNHOLT" TAREFA 1 || rc=$?
echo "exit code $rc"

echo "== log of task 1 (LOGTAREFA)"
isql "$INTEGRATION" <<'EOF'
select DATA, HORA, OK,
       cast(substring(replace(replace(MENSAGEM, ascii_char(13), ' '), ascii_char(10), ' ')
                      from 1 for 100) as varchar(100)) as MENSAGEM
  from LOGTAREFA where IDTAREFA = 1 order by IDLOG;
EOF

cat <<EOF

Demo folder: $FOLDER (Connection.INI, integration.fdb, erp-demo.fdb)
Other demo tasks: 2 is inactive, 3 names a store whose connector is not in this build yet:
  FIREBIRD_LOCK=$FIREBIRD_LOCK VARNHOLT_HOME=$FOLDER $VARNHOLT TAREFA 3
Any number of runs and the window may use the folder at once. To look at its databases
with isql-fb meanwhile, give it the program's embedded-engine settings:
  FIREBIRD=\${TMPDIR:-/tmp}/varnholt-firebird-\$(id -u) FIREBIRD_LOCK=$FIREBIRD_LOCK isql-fb $INTEGRATION
EOF
exit "$rc"
