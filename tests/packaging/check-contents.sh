#!/usr/bin/env bash
# What the built packages hold: the file lists, the control fields, and the files a desktop,
# systemd and man read, checked with their own validators where those are installed.
set -euo pipefail
out=$1 version=$2 velorix_exe=$3 readme=$4

arch=$(dpkg --print-architecture)
deb=$out/velorix_${version}_${arch}.deb
tools_deb=$out/velorix-tools_${version}_${arch}.deb
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
dbgsym=$out/velorix-dbgsym_${version}_${arch}.ddeb
for f in "$deb" "$tools_deb" "$dbgsym"; do
  [ -f "$f" ] || { echo "FAIL: $f was not built (present: $(ls "$out"))" >&2; exit 1; }
done

files_of() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's#^\./#/#' | sort; }
expect_files() {
  local deb=$1; shift
  local expected actual
  expected=$(printf '%s\n' "$@" | sort)
  actual=$(files_of "$deb")
  if [ "$expected" != "$actual" ]; then
    fail "$(basename "$deb"): file list differs (- expected, + packaged):"
    diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/' >&2
  fi
}

expect_files "$deb" \
  /usr/bin/velorix \
  /usr/lib/systemd/user/velorix.service \
  /usr/share/applications/velorix.desktop \
  /usr/share/icons/hicolor/{32x32,48x48,64x64,128x128,256x256}/apps/velorix.png \
  /usr/share/metainfo/br.com.velorix.velorix.metainfo.xml \
  /usr/share/man/man1/velorix.1.gz \
  /usr/share/velorix/toque.wav \
  /usr/share/doc/velorix/{copyright,changelog.gz} \
  /usr/share/doc/velorix/examples/{Banco.ini,app.ini}
expect_files "$tools_deb" \
  /usr/bin/velorix-panel /usr/bin/velorix-demo-db \
  /usr/share/man/man1/{velorix-panel,velorix-demo-db}.1.gz \
  /usr/share/doc/velorix-tools/{copyright,changelog.gz}

# Control fields. The Firebird driver is a plugin and the client is what it loads: neither is
# linked, so only the declared Depends brings them.
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$deb" Package)" = velorix ] || fail "Package: $(field "$deb" Package)"
[ "$(field "$deb" Version)" = "$version" ] || fail "Version: $(field "$deb" Version), the project is $version"
[ "$(field "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(field "$deb" Architecture)"
depends=$(field "$deb" Depends)
for p in libfbclient2 libqt6sql6-ibase libmariadb3 libcurl4; do
  grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends does not name $p: $depends"
done
grep -q velorix-tools <<<"$depends" && fail "velorix depends on velorix-tools: $depends"
dupes=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ *([^ (]+).*/\1/' | sort | uniq -d)
[ -z "$dupes" ] || fail "Depends names $dupes more than once: $depends"
# The debug symbols of /usr/bin/velorix, found by its build id.
build_id=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/velorix | file - | grep -Eo 'BuildID\[sha1\]=[0-9a-f]+' | cut -d= -f2)
[ -n "$build_id" ] || fail "/usr/bin/velorix carries no build id"
files_of "$dbgsym" | grep -qx "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" ||
  fail "velorix-dbgsym lacks the symbols of build id $build_id: $(files_of "$dbgsym" | tr '\n' ' ')"
recommends=$(field "$deb" Recommends)
[ "$recommends" = "pulseaudio-utils | pipewire-bin | alsa-utils" ] || fail "Recommends: $recommends"
[ "$(field "$tools_deb" Package)" = velorix-tools ] || fail "tools package: $(field "$tools_deb" Package)"
[ "$(field "$tools_deb" Version)" = "$version" ] || fail "velorix-tools Version: $(field "$tools_deb" Version)"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

unit=$root/usr/lib/systemd/user/velorix.service
grep -qx 'ExecStart=/usr/bin/velorix --headless' "$unit" || fail "the unit does not start /usr/bin/velorix --headless: $(grep ExecStart "$unit")"
grep -qx 'Restart=on-failure' "$unit" || fail "the unit does not restart on failure"
grep -qx 'WantedBy=default.target' "$unit" || fail "the unit is not wanted by default.target"
# Ready when start-up is over, not restarted when another copy runs (3) or automatic sync is off
# (4), stopped within its bound, and hardened as far as a user unit goes without a user namespace.
for line in Type=notify 'RestartPreventExitStatus=3 4' TimeoutStopSec=15 NoNewPrivileges=yes UMask=0077 \
    SystemCallArchitectures=native LockPersonality=yes; do
  grep -qx "$line" "$unit" || fail "the unit lacks $line"
done
for needs_userns in PrivateUsers ProtectSystem ProtectHome PrivateTmp; do
  grep -q "^$needs_userns=" "$unit" && fail "the unit sets $needs_userns=, which a user unit gets only with a user namespace"
done

# The man page is written by hand: every option --help lists is in it, and the sections a
# technician looks for, every exit status among them.
page=$(zcat "$root/usr/share/man/man1/velorix.1.gz" | sed 's/\\-/-/g')
options=$(QT_QPA_PLATFORM=offscreen "$velorix_exe" --help 2>/dev/null | grep -Eo -- '--[a-z][a-z-]+' | sort -u)
[ -n "$options" ] || fail "velorix --help listed no option"
for o in $options; do
  grep -q -- "$o" <<<"$page" || fail "the man page lacks $o"
done
for section in 'SH OPÇÕES' 'SH "STATUS DE SAÍDA"' 'SH AMBIENTE' 'SH ARQUIVOS' 'SH HORÁRIO' 'SH CONFIGURAÇÃO'; do
  grep -q "^\.$section" <<<"$page" || fail "the man page lacks the section .$section"
done
for status in 0 1 2 3 4; do
  grep -A1 -x '\.TP' <<<"$page" | grep -qx "\.B $status" || fail "the man page does not document exit status $status"
done
grep -q 'ligado=S' <<<"$page" || fail "the man page's setup does not say ligado=S"

# AppStream names the packaged version among its releases.
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/br.com.velorix.velorix.metainfo.xml" ||
  fail "the metainfo has no <release> for $version"

zcat "$root/usr/share/doc/velorix/changelog.gz" | head -1 | grep -q "^velorix ($version) " ||
  fail "the changelog's latest entry is not $version: $(zcat "$root/usr/share/doc/velorix/changelog.gz" | head -1)"

# The examples hold exactly the keys the README documents for each file.
readme_keys() {  # the first cell of each row of the table after the line that starts with $1
  awk -v start="$1" 'index($0, start) == 1 {on = 1; next}
    on && /^\|/ {seen = 1; split($0, cell, "|"); print cell[2]; next}
    on && seen {exit}' "$readme" | grep -Eo '`[A-Za-z0-9_]+`' | tr -d '`' | sort
}
example_keys() { grep -Eo '^[A-Za-z0-9_]+=' "$1" | tr -d '=' | sort; }
for pair in 'Banco.ini:`Banco.ini`, section' 'app.ini:`app.ini`, section'; do
  name=${pair%%:*} start=${pair#*:}
  documented=$(readme_keys "$start")
  [ -n "$documented" ] || { fail "no $name keys found in $readme"; continue; }
  shipped=$(example_keys "$root/usr/share/doc/velorix/examples/$name")
  [ "$documented" = "$shipped" ] ||
    fail "examples/$name keys differ from the README (- README, + example): $(diff <(echo "$documented") <(echo "$shipped") | grep '^[<>]' | tr '\n' ' ')"
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/velorix.desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate not installed: the menu entry was not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/br.com.velorix.velorix.metainfo.xml" || fail "appstreamcli validate"
else
  echo "appstreamcli not installed: the metainfo was not validated"
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "velorix and velorix-tools $version: contents as expected"
