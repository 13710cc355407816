#!/usr/bin/env bash
# Adds what the browser test of the bridge needs (Debian's chromium, node and
# npm, then playwright-core as pinned in tests/bridge/browser). Without it the
# test `bridge_demo_page_in_chromium` skips. Needs the npm registry.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    chromium nodejs npm
npm ci --prefix tests/bridge/browser --no-audit --no-fund
