#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need. Idempotent and quiet
# when everything is there already.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libtiff-dev libgeotiff-dev libjpeg62-turbo-dev libpng-dev
    libopenjp2-7-dev libjbig-dev libjbig2dec0-dev
    libfreetype-dev libfontconfig-dev fonts-liberation
    libtiff-tools geotiff-bin imagemagick python3 python3-ezdxf librsvg2-bin qpdf
    libopenjp2-tools jbigkit-bin potrace pngcheck libjpeg-turbo-progs netpbm
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup: run as root to install packages" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
