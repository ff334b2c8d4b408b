#!/usr/bin/env bash
# Quick start: installs what is missing, builds the program (Release: varnholt and, next to
# it, the window program varnholt-janela that it starts), makes a demo folder
# with an integration database and a demo ERP database (local files opened by the embedded
# Firebird engine, no server), writes its Connection.INI, runs demo task 1 headless and
# prints that task's log; then imports the sample order files of sql/demo_pedidos through
# store 12 (task 4) and prints that task's log, the orders it wrote and the folders.
#   bash scripts/quickstart.sh [folder]      (default: ~/varnholt-demo)
# Run it as the user who will run the program: the database files are that user's. The
# folder's databases and its dravent/ folders are made anew on each run.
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

print_log() {  # task
  echo "== log of task $1 (LOGTAREFA)"
  isql "$INTEGRATION" <<EOF
select DATA, HORA, OK,
       cast(substring(replace(replace(MENSAGEM, ascii_char(13), ' '), ascii_char(10), ' ')
                      from 1 for 100) as varchar(100)) as MENSAGEM
  from LOGTAREFA where IDTAREFA = $1 order by IDLOG;
EOF
}

echo "== VARNHOLT_HOME=$FOLDER $VARNHOLT TAREFA 1"
rc=0
VARNHOLT_HOME="$FOLDER" "$VARNHOLT" TAREFA 1 || rc=$?
echo "exit code $rc"
print_log 1

echo "== store 12 folders ($FOLDER/dravent)"
DRAVENT="$FOLDER/dravent"
rm -rf "$DRAVENT"
mkdir -p "$DRAVENT/entrada" "$DRAVENT/erros" "$DRAVENT/sucessos"
cp "$ROOT"/sql/demo_pedidos/*.txt "$DRAVENT/entrada/"
isql "$INTEGRATION" <<EOF
insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE, PAREXPLICACAO)
  values (1, 12, 'PASTA_ENTRADA', $(quoted "$DRAVENT/entrada/"), 'Arquivos de pedidos a importar');
insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE, PAREXPLICACAO)
  values (2, 12, 'PASTA_ERROS', $(quoted "$DRAVENT/erros/"), 'Arquivos que não foram importados');
insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE, PAREXPLICACAO)
  values (3, 12, 'PASTA_SUCESSOS', $(quoted "$DRAVENT/sucessos/"), 'Arquivos importados');
commit;
EOF

echo "== VARNHOLT_HOME=$FOLDER $VARNHOLT TAREFA 4"
# The program's exit code says only whether the run could be made: the orders that fail
# are log lines, and so is a run that ends early (its connector missing, a folder it cannot
# read), which leaves UTLOK = 'N'. Only that, or a non-zero code, needs the user; the bad
# sample file and the tax lines are what the demo shows.
rc4=0
VARNHOLT_HOME="$FOLDER" "$VARNHOLT" TAREFA 4 || rc4=$?
echo "exit code $rc4"
print_log 4
utlok=$(isql "$INTEGRATION" <<<"set list on; select UTLOK from TAREFA where IDTAREFA = 4;" |
  awk '$1 == "UTLOK" { print $2 }')
if [ "$rc4" -eq 0 ] && [ "$utlok" != S ]; then
  echo "task 4 did not end its run (UTLOK = '$utlok'): see its log above" >&2
  rc4=1
fi
[ "$rc" -ne 0 ] || rc=$rc4

echo "== orders imported into the ERP (PEDRES, PEDPRO)"
isql "$ERP" <<'EOF'
select p.PEDNUM, cast(p.B5_LOJAVIRTUAL_NUMERO as varchar(12)) as NA_LOJA, p.CLICOD,
       cast(c.CLINOME as varchar(30)) as CLINOME, cast(p.PEDTOT as numeric(15, 2)) as PEDTOT
  from PEDRES p left join CADCLI c on c.CLICOD = p.CLICOD order by p.PEDNUM;
select i.PNUM as PEDNUM, cast(i.PREF as varchar(10)) as PREF,
       cast(i.PQTD as numeric(15, 3)) as PQTD, cast(i.PUNI as numeric(15, 2)) as PUNI
  from PEDPRO i order by i.PNUM, i.PSEQ;
EOF

echo "== files of $DRAVENT"
for pasta in entrada erros sucessos; do
  echo "$pasta/:"
  files=$(ls -A1 "$DRAVENT/$pasta")
  printf '%s\n' "${files:-(empty)}" | sed 's/^/  /'
done

cat <<EOF

Demo folder: $FOLDER (Connection.INI, integration.fdb, erp-demo.fdb, dravent/)
Task 4 read the sample files of sql/demo_pedidos: 5001 and 5002 become ERP orders and their
files go to dravent/sucessos; 5003.txt names a product the ERP does not have and goes to
dravent/erros. Each imported order also logs "Imposto NÃO calculado devido o parametro
CMDVORN desconfigurado": the demo sets no ERP tax command, so that line is expected.
To import again, put order files in $DRAVENT/entrada and run
  FIREBIRD_LOCK=$FIREBIRD_LOCK VARNHOLT_HOME=$FOLDER $VARNHOLT TAREFA 4
Demo task 2 is inactive: its run only logs that it did not run:
  FIREBIRD_LOCK=$FIREBIRD_LOCK VARNHOLT_HOME=$FOLDER $VARNHOLT TAREFA 2
The window (it needs a display; varnholt starts varnholt-janela from its own folder):
  FIREBIRD_LOCK=$FIREBIRD_LOCK VARNHOLT_HOME=$FOLDER $VARNHOLT
Any number of runs and the window may use the folder at once. To look at its databases
with isql-fb meanwhile, give it the program's embedded-engine settings:
  FIREBIRD=\${TMPDIR:-/tmp}/varnholt-firebird-\$(id -u) FIREBIRD_LOCK=$FIREBIRD_LOCK isql-fb $INTEGRATION
EOF
exit "$rc"
