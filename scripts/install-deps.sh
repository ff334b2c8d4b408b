#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, skipping apt
# entirely when everything is already there. FORCE=1 runs apt regardless.
set -euo pipefail

PACKAGES=(
  g++ cmake make pkg-config locales
  libgtest-dev libgmock-dev libfmt-dev librapidcheck-dev
  firebird3.0-server firebird3.0-server-core firebird3.0-utils firebird-dev libfbclient2
  mariadb-server mariadb-client libmariadb-dev
  unixodbc unixodbc-dev odbc-mariadb tdsodbc
  libcurl4-openssl-dev libssl-dev zlib1g-dev nlohmann-json3-dev libpugixml-dev
  libcpp-httplib-dev libbrotli-dev openssl
  python3-pyftpdlib
  openssh-server openssh-client putty-tools
  qt6-base-dev xvfb xauth
  clang-format-14
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

install_packages() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ] && [ "${FORCE:-0}" != 1 ]; then
    return 0
  fi

  # Test-only SYSDBA password of the local Firebird server (bound to 127.0.0.1).
  local fb_password="${VARNHOLT_TEST_FB_PASSWORD:-masterkey}"
  {
    echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $fb_password"
    echo "firebird3.0-server shared/firebird/sysdba_password/new_password password $fb_password"
  } | $SUDO debconf-set-selections

  # Keep package scripts from starting daemons on their default ports.
  local policy_added=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod 755 /usr/sbin/policy-rc.d
    policy_added=1
  fi

  local ok=1 attempt
  export DEBIAN_FRONTEND=noninteractive
  for attempt in 1 2 3; do
    if $SUDO apt-get update -q && \
       $SUDO apt-get install -y -q -o Dpkg::Options::=--force-confold "${PACKAGES[@]}"; then
      ok=0
      break
    fi
    echo "apt-get failed (attempt $attempt), retrying" >&2
    sleep 5
  done
  if [ "$policy_added" = 1 ]; then $SUDO rm -f /usr/sbin/policy-rc.d; fi
  return $ok
}

# A comma-decimal locale, for the tests that prove numbers ignore the process locale.
ensure_locale() {
  if locale -a 2>/dev/null | grep -qiE '^pt_BR\.utf-?8$'; then
    return 0
  fi
  $SUDO sed -i 's/^# *pt_BR.UTF-8 UTF-8/pt_BR.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
}

install_packages
ensure_locale
