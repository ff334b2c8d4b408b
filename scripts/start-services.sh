#!/usr/bin/env bash
# Starts the servers the tests talk to, all on 127.0.0.1, each only when it does not
# already answer, and writes their settings to "$VARNHOLT_STATE/env.sh".
set -euo pipefail

STATE="${VARNHOLT_STATE:-/tmp/varnholt-test}"
FB_HOST=127.0.0.1
FB_USER=SYSDBA
FB_PASSWORD="${VARNHOLT_TEST_FB_PASSWORD:-masterkey}"
FB_DIR="$STATE/firebird"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# The server runs as user firebird: it needs to reach and write the database folder.
$SUDO install -d -m 0755 "$STATE"
$SUDO install -d -o firebird -g firebird -m 0770 "$FB_DIR"
p="$STATE"
while [ "$p" != "/" ]; do
  $SUDO chmod o+x "$p" 2>/dev/null || true
  p=$(dirname "$p")
done

fb_login() {
  local probe="$FB_DIR/probe_$$.fdb"
  printf "create database '%s:%s' user '%s' password '%s';\ndrop database;\n" \
    "$FB_HOST" "$probe" "$FB_USER" "$FB_PASSWORD" | isql-fb -q >/dev/null 2>&1
}

fb_start() {
  $SUDO install -d -o firebird -g firebird -m 0770 /run/firebird3.0 /tmp/firebird
  $SUDO start-stop-daemon --start --quiet --chuid firebird:firebird \
    --pidfile /run/firebird3.0/firebird.pid --exec /usr/sbin/fbguard -- \
    -daemon -forever -pidfile /run/firebird3.0/firebird.pid || true
  for _ in $(seq 1 50); do
    if (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

fb_stop() {
  $SUDO start-stop-daemon --stop --quiet --retry 10 --exec /usr/sbin/fbguard || true
  $SUDO start-stop-daemon --stop --quiet --retry 10 --exec /usr/sbin/firebird || true
}

# Sets the test SYSDBA password through the embedded engine, for a server whose
# install chose another one.
fb_reset_password() {
  fb_stop
  echo "create or alter user SYSDBA password '$FB_PASSWORD' using plugin Srp; commit;" | \
    $SUDO runuser -u firebird -- isql-fb -q -user SYSDBA /var/lib/firebird/3.0/system/security3.fdb
  fb_start
}

if ! fb_login; then
  fb_start || { echo "Firebird server did not start" >&2; exit 1; }
  if ! fb_login; then
    fb_reset_password
    fb_login || { echo "Firebird server refuses the test login" >&2; exit 1; }
  fi
fi

# MariaDB, for the MySQL and ODBC database kinds. Root gets in over the socket; the tests
# use their own account, which may create databases named hubtest*.
MY_HOST=127.0.0.1
MY_PORT="${VARNHOLT_TEST_MYSQL_PORT:-3306}"
MY_USER=hubtest
MY_PASSWORD="${VARNHOLT_TEST_MYSQL_PASSWORD:-hubtest-pw}"
MY_DATABASE=hubtest
MY_SOCKET=/run/mysqld/mysqld.sock

my_root() { mariadb --host=localhost --protocol=socket --socket="$MY_SOCKET" -uroot "$@"; }

if ! mariadb-admin --host=localhost --protocol=socket --socket="$MY_SOCKET" ping >/dev/null 2>&1; then
  $SUDO install -d -o mysql -g root -m 0755 /run/mysqld
  if [ ! -d /var/lib/mysql/mysql ]; then
    $SUDO mariadb-install-db --user=mysql --datadir=/var/lib/mysql --skip-test-db >/dev/null
  fi
  $SUDO setsid /usr/sbin/mariadbd --user=mysql --bind-address=127.0.0.1 --port="$MY_PORT" \
    --socket="$MY_SOCKET" --pid-file=/run/mysqld/mysqld.pid \
    --log-error="$STATE/mariadb.log" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 100); do
    if mariadb-admin --host=localhost --protocol=socket --socket="$MY_SOCKET" ping >/dev/null 2>&1; then break; fi
    sleep 0.2
  done
fi
my_root <<SQL
CREATE DATABASE IF NOT EXISTS $MY_DATABASE CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS '$MY_USER'@'localhost' IDENTIFIED BY '$MY_PASSWORD';
CREATE USER IF NOT EXISTS '$MY_USER'@'127.0.0.1' IDENTIFIED BY '$MY_PASSWORD';
ALTER USER '$MY_USER'@'localhost' IDENTIFIED BY '$MY_PASSWORD';
ALTER USER '$MY_USER'@'127.0.0.1' IDENTIFIED BY '$MY_PASSWORD';
GRANT ALL PRIVILEGES ON \`hubtest%\`.* TO '$MY_USER'@'localhost';
GRANT ALL PRIVILEGES ON \`hubtest%\`.* TO '$MY_USER'@'127.0.0.1';
FLUSH PRIVILEGES;
SQL
mariadb --host="$MY_HOST" --port="$MY_PORT" --protocol=tcp -u"$MY_USER" -p"$MY_PASSWORD" \
  -e "select 1" "$MY_DATABASE" >/dev/null || { echo "MariaDB refuses the test login" >&2; exit 1; }

# An ODBC data source on the test MariaDB, in a file of our own (the system's stays as is).
cat > "$STATE/odbc.ini" <<INI
[varnholt_test]
Driver = MariaDB Unicode
Server = $MY_HOST
Port = $MY_PORT
Database = $MY_DATABASE
INI

# An FTP server (pyftpdlib) with one test account, serving a folder the tests can look into.
FTP_HOST=127.0.0.1
FTP_PORT=2121
FTP_USER=hubftp
FTP_PASSWORD=hubftp-pw
FTP_DIR="$STATE/ftp"
mkdir -p "$FTP_DIR"
if ! (exec 3<>/dev/tcp/$FTP_HOST/$FTP_PORT) 2>/dev/null; then
  # Debian's own Python: another python3 on PATH may not see dist-packages. pyftpdlib
  # changes the process's folder during a CWD and goes back only when the reply was sent:
  # a client gone meanwhile leaves it in a test's folder, and once that folder is removed
  # every later CWD fails. Each CWD therefore starts from the served folder.
  (cd "$FTP_DIR" && nohup /usr/bin/python3 - "$FTP_HOST" "$FTP_PORT" "$FTP_USER" "$FTP_PASSWORD" \
    "$FTP_DIR" >"$STATE/ftp.log" 2>&1 </dev/null <<'PY' &
import os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
host, port, user, password, root = sys.argv[1:6]
class Handler(FTPHandler):
    def ftp_CWD(self, path):
        os.chdir(root)
        return super().ftp_CWD(path)
auth = DummyAuthorizer()
auth.add_user(user, password, root, perm="elradfmwMT")
Handler.authorizer = auth
Handler.passive_ports = range(30000, 30100)
FTPServer((host, int(port)), Handler).serve_forever()
PY
  )
  for _ in $(seq 1 50); do
    if (exec 3<>/dev/tcp/$FTP_HOST/$FTP_PORT) 2>/dev/null; then break; fi
    sleep 0.1
  done
  (exec 3<>/dev/tcp/$FTP_HOST/$FTP_PORT) 2>/dev/null || { cat "$STATE/ftp.log" >&2; exit 1; }
fi

# An SFTP server (OpenSSH's sshd with internal-sftp) on its own port, run as the user who
# runs this script, who signs in with an ed25519 key made here (libssh2 1.10 refuses
# ssh-rsa against OpenSSH 9). The tests put their files under $SFTP_ROOT.
SFTP_HOST=127.0.0.1
SFTP_PORT="${VARNHOLT_TEST_SFTP_PORT:-2222}"
SFTP_USER="$(id -un)"
SFTP_DIR="$STATE/sftp"
SFTP_ROOT="$SFTP_DIR/root"
mkdir -p "$SFTP_ROOT"
chmod 0755 "$SFTP_DIR"
[ -f "$SFTP_DIR/host_ed25519" ] || ssh-keygen -q -t ed25519 -N '' -C varnholt-test-host -f "$SFTP_DIR/host_ed25519"
[ -f "$SFTP_DIR/id_ed25519" ] || ssh-keygen -q -t ed25519 -N '' -C varnholt-test-user -f "$SFTP_DIR/id_ed25519"
# Written aside and renamed, so a test reading them never sees them half-written.
cp "$SFTP_DIR/id_ed25519.pub" "$SFTP_DIR/authorized_keys.new" && mv -f "$SFTP_DIR/authorized_keys.new" "$SFTP_DIR/authorized_keys"
echo "[$SFTP_HOST]:$SFTP_PORT $(cut -d' ' -f1,2 "$SFTP_DIR/host_ed25519.pub")" > "$SFTP_DIR/known_hosts.new" && mv -f "$SFTP_DIR/known_hosts.new" "$SFTP_DIR/known_hosts"
cat > "$SFTP_DIR/sshd_config" <<SSHD
Port $SFTP_PORT
ListenAddress $SFTP_HOST
HostKey $SFTP_DIR/host_ed25519
PidFile $SFTP_DIR/sshd.pid
AuthorizedKeysFile $SFTP_DIR/authorized_keys
AllowUsers $SFTP_USER
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
ForceCommand internal-sftp
SSHD
sftp_login() {
  echo pwd | sftp -q -b - -i "$SFTP_DIR/id_ed25519" -P "$SFTP_PORT" -o BatchMode=yes \
    -o IdentitiesOnly=yes -o StrictHostKeyChecking=yes -o UserKnownHostsFile="$SFTP_DIR/known_hosts" \
    "$SFTP_USER@$SFTP_HOST" >/dev/null 2>&1
}
if ! sftp_login; then
  # An sshd of an earlier run with other keys is ours to replace.
  old_pid=$(cat "$SFTP_DIR/sshd.pid" 2>/dev/null || true)
  if [ -n "$old_pid" ] && tr '\0' ' ' < "/proc/$old_pid/cmdline" 2>/dev/null | grep -qF "$SFTP_DIR/sshd_config"; then
    kill "$old_pid" 2>/dev/null || true
    sleep 0.3
  fi
  [ "$(id -u)" -ne 0 ] || install -d -m 0755 /run/sshd
  /usr/sbin/sshd -t -f "$SFTP_DIR/sshd_config"
  /usr/sbin/sshd -f "$SFTP_DIR/sshd_config" -E "$SFTP_DIR/sshd.log"
  for _ in $(seq 1 50); do
    if sftp_login; then break; fi
    sleep 0.1
  done
  sftp_login || { echo "SFTP server refuses the test login" >&2; cat "$SFTP_DIR/sshd.log" >&2; exit 1; }
fi

cat > "$STATE/env.sh" <<ENV
export VARNHOLT_TEST_FB_HOST=$FB_HOST
export VARNHOLT_TEST_FB_USER=$FB_USER
export VARNHOLT_TEST_FB_PASSWORD='$FB_PASSWORD'
export VARNHOLT_TEST_FB_DIR='$FB_DIR'
export VARNHOLT_TEST_MYSQL_HOST=$MY_HOST
export VARNHOLT_TEST_MYSQL_PORT=$MY_PORT
export VARNHOLT_TEST_MYSQL_USER=$MY_USER
export VARNHOLT_TEST_MYSQL_PASSWORD='$MY_PASSWORD'
export VARNHOLT_TEST_MYSQL_DATABASE=$MY_DATABASE
export VARNHOLT_TEST_ODBC_DSN=varnholt_test
export ODBCINI='$STATE/odbc.ini'
export VARNHOLT_TEST_FTP_HOST=$FTP_HOST
export VARNHOLT_TEST_FTP_PORT=$FTP_PORT
export VARNHOLT_TEST_FTP_USER=$FTP_USER
export VARNHOLT_TEST_FTP_PASSWORD='$FTP_PASSWORD'
export VARNHOLT_TEST_FTP_DIR='$FTP_DIR'
export VARNHOLT_TEST_SFTP_HOST=$SFTP_HOST
export VARNHOLT_TEST_SFTP_PORT=$SFTP_PORT
export VARNHOLT_TEST_SFTP_USER='$SFTP_USER'
export VARNHOLT_TEST_SFTP_KEY='$SFTP_DIR/id_ed25519'
export VARNHOLT_TEST_SFTP_KNOWN_HOSTS='$SFTP_DIR/known_hosts'
export VARNHOLT_TEST_SFTP_KNOWN_HOSTS_LINE='$(cat "$SFTP_DIR/known_hosts")'
export VARNHOLT_TEST_SFTP_ROOT='$SFTP_ROOT'
ENV
echo "services ready: Firebird on $FB_HOST:3050, MariaDB on $MY_HOST:$MY_PORT, FTP on $FTP_HOST:$FTP_PORT"
echo "SFTP (sshd) ready on $SFTP_HOST:$SFTP_PORT for user $SFTP_USER"
