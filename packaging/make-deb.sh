#!/usr/bin/env bash
# Makes the Debian package from a configured, built host tree:
#   packaging/make-deb.sh BUILD_DIR
# The package lands in BUILD_DIR/package/.
set -euo pipefail
build=${1:?usage: make-deb.sh BUILD_DIR}
cmake --build "$build" -j2 --target tavrel-student tvr-package-files >/dev/null
rm -f "$build"/package/*.deb
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null
deb=$(ls "$build"/package/*.deb)
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb -f "$deb" Description | sed -n '/local build/,$p' | sed 's/^ */package: /'
echo "package: install it with: sudo apt install ./$deb"
