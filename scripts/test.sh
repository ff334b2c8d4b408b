#!/usr/bin/env bash
# The one test command: installs what is missing, starts the test servers,
# builds and runs every test. CI=true turns warnings into errors.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/start-services.sh
# shellcheck disable=SC1091
source "${VARNHOLT_STATE:-/tmp/varnholt-test}/env.sh"

BUILD="${BUILD_DIR:-build}"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNHOLT_WERROR=$werror
cmake --build "$BUILD" -j"$(nproc)"
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
