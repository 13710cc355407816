#!/usr/bin/env bash
# Builds the Debian packages from a built tree, runs lintian on the main one
# (errors fail), installs them and runs the main job against the installed
# programs alone, with the build folder moved away.
#
# Usage: scripts/package-check.sh [--dpkg] [BUILD_DIR]
#   --dpkg  install with dpkg -i into this machine and purge them afterwards
#           (root only; CI's throw-away machine); otherwise the packages are
#           unpacked into a temporary root, which also proves they relocate.
set -euo pipefail
cd "$(dirname "$0")/.."

use_dpkg=false
if [[ ${1:-} == --dpkg ]]; then
    use_dpkg=true
    shift
fi
build=$(realpath "${1:-build}")
away=$build.moved-away
work=$(mktemp -d /tmp/stampwell-packages-XXXXXX)
installed=()

cleanup() {
    [[ -d $away && ! -e $build ]] && mv "$away" "$build"
    if ((${#installed[@]})); then dpkg -P "${installed[@]}" >/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== packages =="
cmake --build "$build" -j "$(nproc)" --target stampwell_installable >/dev/null
(cd "$build" && cpack -G DEB -B "$work/debs" >/dev/null)
version=$("$build/bin/stampwell" --version | head -n 1 | cut -d ' ' -f 2)
main_deb=$work/debs/stampwell_${version}_amd64.deb
debs=("$main_deb" "$work/debs/stampwell-emulators_${version}_amd64.deb"
    "$work/debs/stampwell-tools_${version}_amd64.deb")
for deb in "${debs[@]}"; do
    dpkg-deb --field "$deb" Package Version Depends | sed 's/^/  /'
done

echo "== lintian $(basename "$main_deb") =="
lintian --fail-on error "$main_deb"

echo "== install =="
if $use_dpkg; then
    dpkg -i "${debs[@]}" >/dev/null
    installed=(stampwell-tools stampwell-emulators stampwell)
    prefix=/usr
else
    for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/root"; done
    prefix=$work/root/usr
fi
if missing=$(find "$prefix/bin" "$prefix/lib/stampwell" -type f -exec ldd {} + 2>/dev/null |
    grep "not found"); then
    echo "unresolved libraries:" "$missing" >&2
    exit 1
fi
if grep -rlF "$build" "$prefix/bin" "$prefix/lib/stampwell" "$prefix/share/stampwell"; then
    echo "installed files name the build folder $build" >&2
    exit 1
fi

echo "== main job on the installed programs (build folder moved away) =="
mv "$build" "$away"
export STAMPWELL_PIN=${STAMPWELL_PIN:-123456} STAMPWELL_SO_PIN=${STAMPWELL_SO_PIN:-12345678}
export STAMPWELL_HOME=$work/home STAMPWELL_REGISTRY_DIR=$work/registry
unset STAMPWELL_LIBRARY_PATH STAMPWELL_LIBRARIES STAMPWELL_VKEY_DIR SOFTHSM2_CONF
mkdir -p "$STAMPWELL_HOME"
bash scripts/demo.sh --installed "$prefix"
"$prefix/bin/stampwell" --version
# A virtual key from the emulators package, found in lib/stampwell.
"$prefix/bin/stampwell" --region 12 key init
"$prefix/bin/stampwell" --region 12 list
# The control module, registered by module name from lib/stampwell.
"$prefix/bin/regsvr32" Stampwell.dll
test -s "$prefix/share/man/man1/stampwell.1.gz"
test -s "$prefix/share/bash-completion/completions/stampwell"
mv "$away" "$build"
echo "== packages pass =="
