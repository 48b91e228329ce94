#!/usr/bin/env bash
# lintian on the built packages: no error and no warning (an accepted warning is overridden in
# packaging/lintian, with the reason beside it).
set -euo pipefail
out=$1

if ! command -v lintian >/dev/null; then
  echo "lintian is not installed (scripts/install-deps installs it): skipped"
  exit 77
fi
lintian --fail-on error,warning --tag-display-limit 0 --info "$out"/*.deb
echo "lintian: no error, no warning"
