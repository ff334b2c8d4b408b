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

cat > "$STATE/env.sh" <<ENV
export VARNHOLT_TEST_FB_HOST=$FB_HOST
export VARNHOLT_TEST_FB_USER=$FB_USER
export VARNHOLT_TEST_FB_PASSWORD='$FB_PASSWORD'
export VARNHOLT_TEST_FB_DIR='$FB_DIR'
ENV
echo "services ready: Firebird on $FB_HOST:3050"
