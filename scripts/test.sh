#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DSTAMPWELL_BUILD_TESTS=ON
cd build
ctest --output-on-failure --timeout 600 -j "$(nproc)"
