#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need. Nothing
# is downloaded when every package is already present.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libp11-kit-dev
    libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
    softhsm2 opensc
    libcurl4-openssl-dev libssl-dev openssl libcpp-httplib-dev
    libcli11-dev nlohmann-json3-dev libboost-dev
    clang libclang-rt-14-dev clang-format
    python3 time
    qt6-base-dev libqt6test6 qt6-translations-l10n fonts-wqy-microhei xvfb xauth
    libpoppler-qt6-dev
    help2man dpkg-dev file lintian
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
