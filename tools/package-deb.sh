#!/usr/bin/env bash
# Builds the client in Release (build-release/, as run.sh does) and makes its Debian
# package with cpack: build-release/taolinshe_VERSION_ARCH.deb. Then lintian looks at it;
# the tags it still reports are explained in docs/install.md.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/install-deps.sh
install_deps package

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAOLIN_BUILD_TESTS=OFF
cmake --build "$build" --target taolin taolin-db taolin-pkg
rm -f "$build"/taolinshe_*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$PWD/$build"
deb=$(ls "$build"/taolinshe_*.deb)
echo "lintian $deb:"
lintian --info "$deb" || true
echo "Package: $deb"
echo "Install it with: sudo apt install ./$deb"
