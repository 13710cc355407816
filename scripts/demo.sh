#!/usr/bin/env bash
# The main job: set up, build, create a software key in a temporary home, add
# the three sample seals (one full-colour), list them and export them as BMP files.
# PINs come from the environment: STAMPWELL_PIN (user) and STAMPWELL_SO_PIN.
# With --installed [PREFIX] it neither sets up nor builds, and runs the installed
# stampwell (PREFIX/bin/stampwell, else the one on PATH).
set -euo pipefail
cd "$(dirname "$0")/.."
: "${STAMPWELL_PIN:?set STAMPWELL_PIN to the user PIN of the new key}"
: "${STAMPWELL_SO_PIN:?set STAMPWELL_SO_PIN to the security officer PIN of the new key}"
export STAMPWELL_PIN STAMPWELL_SO_PIN

if [[ ${1:-} == --installed ]]; then
    if [[ -n ${2:-} ]]; then
        stampwell=$2/bin/stampwell
    else
        stampwell=$(command -v stampwell) || { echo "stampwell is not installed" >&2; exit 1; }
    fi
else
    bash scripts/setup.sh
    cmake -S . -B build >/dev/null
    cmake --build build -j "$(nproc)" --target stampwell_runtime >/dev/null
    stampwell=$PWD/build/bin/stampwell
fi
export STAMPWELL_HOME
STAMPWELL_HOME=$(mktemp -d /tmp/stampwell-demo-XXXXXX)
out=$STAMPWELL_HOME/exported
mkdir -p "$out"

"$stampwell" key init
"$stampwell" add samples/red-round-seal.png --kind "合同专用章" --start 2025-01-01 --end 2027-12-31
"$stampwell" add samples/blue-oval-seal.png --kind "财务专用章" --start 2025-01-01 --end 2026-06-30 \
    --size 240x160 --full-colour
"$stampwell" add samples/black-square-seal.png --kind "Bid seal" --start 2025-03-01 --end 2025-12-31
"$stampwell" list
for n in 1 2 3; do
    "$stampwell" export "$n" "$out/seal-$n.bmp"
done
echo
echo "Key and exported seals are in $STAMPWELL_HOME:"
ls -l "$out"
