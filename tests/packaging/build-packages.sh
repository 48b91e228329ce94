#!/usr/bin/env bash
# Builds the Debian packages from the already built tree into OUT, emptied first, as
# scripts/package does from its own build.
set -euo pipefail
cpack=$1 config=$2 out=$3

rm -rf "$out"
"$cpack" --config "$config" -B "$out"
rm -rf "$out/_CPack_Packages"
ls -l "$out"/*.deb
