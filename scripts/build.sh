#!/usr/bin/env bash
# Configures and builds one tree. Usage: scripts/build.sh BUILD_DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -DSTAMPWELL_WERROR=ON "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
