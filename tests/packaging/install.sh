#!/usr/bin/env bash
# The velorix package on this machine as a technician installs it: apt-get install of the .deb,
# the installed program run, its user unit verified, then dpkg -r, which must take away every
# file it brought. Needs root. The package is removed on every way out of this script; a run
# killed before its trap ran is cleaned up by the next one (the marker file).
set -euo pipefail
out=$1 version=$2 demo_db=$3

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "not root: installing a package needs root (CI runs as root)"
command -v apt-get >/dev/null || skip "no apt-get on this machine"
deb=$(realpath -m "$out/velorix_${version}_$(dpkg --print-architecture).deb")
[ -f "$deb" ] || { echo "FAIL: $deb was not built" >&2; exit 1; }

# One installing test at a time on the machine: other checkouts run this suite too.
exec 9>/run/lock/velorix-package-install-test.lock
flock -w 900 9 || { echo "FAIL: another install test held its lock for 15 minutes" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
marker=/var/tmp/velorix-package-install-test.installed
dpkg_wait=(-o DPkg::Lock::Timeout=300)
installed() { dpkg-query -W -f='${Status}' velorix 2>/dev/null | grep -q 'ok installed'; }
# dpkg waits for no lock of its own: another apt run on the machine makes it fail at once.
dpkg_locked() {
  local i
  for i in $(seq 60); do
    if timeout 300 dpkg "$@" >"$work/dpkg.log" 2>&1; then return 0; fi
    grep -q 'lock' "$work/dpkg.log" || break
    sleep 5
  done
  cat "$work/dpkg.log" >&2
  return 1
}
purge() { dpkg_locked --purge velorix || true; }
if installed; then
  [ -e "$marker" ] || skip "a velorix package is already installed here; this test would remove it"
  echo "removing the velorix package left by an earlier run of this test"
  purge
fi
rm -f "$marker"
[ -e /usr/bin/velorix ] && skip "/usr/bin/velorix exists and comes from no package; installing would replace it"

cleanup() {
  if [ -e "$marker" ]; then
    purge
    installed && echo "FAIL: the velorix package is still installed" >&2
    rm -f "$marker"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Every path the package holds, and whether it was there before.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's#^\./#/#; s#/$##' | grep -v '^$' | sort -r >"$work/paths"
while read -r p; do [ -e "$p" ] && echo "$p"; done <"$work/paths" >"$work/before" || true

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

touch "$marker"
DEBIAN_FRONTEND=noninteractive timeout 600 apt-get "${dpkg_wait[@]}" install -y -q --no-install-recommends "$deb" \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; echo "FAIL: apt-get install $deb" >&2; exit 1; }
installed || { echo "FAIL: velorix is not installed after apt-get install" >&2; exit 1; }

while read -r p; do [ -e "$p" ] || fail "$p is missing after the install"; done <"$work/paths"

# The desktop program makes its QApplication before it reads --help; without a display only
# the offscreen platform lets it start.
run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" /usr/bin/velorix "$@"; }
v=$(run --version 2>/dev/null) || fail "velorix --version exited with $?"
[ "$v" = "Velorix $version" ] || fail "velorix --version printed '$v', not 'Velorix $version'"
run --help >"$work/help" 2>&1 || fail "velorix --help exited with $?"
grep -q -- --headless "$work/help" || fail "velorix --help does not show --headless"

# A first start with no settings: the error names where Banco.ini is expected and the example.
mkdir -p "$work/empty"
run --dir "$work/empty" --sync-once >"$work/first" 2>&1 && fail "velorix --sync-once without Banco.ini succeeded"
grep -q "Banco.ini não encontrado: o programa o procura em $work/empty/Banco.ini. Copie o exemplo comentado /usr/share/doc/velorix/examples/Banco.ini" "$work/first" ||
  fail "a first start without Banco.ini did not say where it is expected: $(head -c 400 "$work/first")"

# The installed program's main job on a small demo shop (embedded engine): the Firebird driver
# and client it depends on are there and load.
mkdir -p "$work/shop"
"$demo_db" --seed 3 --sales 200 "$work/shop/erp.fdb" >/dev/null
printf '[BD]\r\nIP=\r\nPath=%s\r\n' "$work/shop/erp.fdb" >"$work/shop/Banco.ini"
if timeout 120 env XDG_RUNTIME_DIR="$work" /usr/bin/velorix --dir "$work/shop" --print-summary \
    >"$work/summary" 2>"$work/summary.err"; then
  python3 -c 'import json, sys; assert isinstance(json.load(sys.stdin), dict)' <"$work/summary" 2>/dev/null ||
    fail "velorix --print-summary printed no JSON document: $(head -c 200 "$work/summary")"
else
  fail "velorix --print-summary exited with $?: $(tail -5 "$work/summary.err")"
fi

if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify /usr/lib/systemd/user/velorix.service >"$work/verify" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify")"
  [ -s "$work/verify" ] && echo "systemd-analyze verify said: $(cat "$work/verify")"
  # Informational: how exposed the unit still is (a user unit cannot take the namespace settings).
  systemd-analyze security --offline=true /usr/lib/systemd/user/velorix.service 2>/dev/null | tail -1 || true
else
  echo "systemd-analyze not installed: the unit was not verified"
fi

dpkg_locked -r velorix || fail "dpkg -r velorix"
while read -r p; do [ -e "$p" ] && echo "$p"; done <"$work/paths" >"$work/after" || true
if ! diff -q "$work/before" "$work/after" >/dev/null; then
  fail "dpkg -r velorix left behind: $(comm -13 <(sort "$work/before") <(sort "$work/after") | tr '\n' ' ')"
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "velorix $version: installed, ran, removed cleanly"
