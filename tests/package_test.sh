#!/usr/bin/env bash
# The Debian package: built with CPack from the build folder, checked by lintian and by the
# desktop's and AppStream's validators, unpacked into a fresh root (dpkg -x: the machine's own
# package database is left alone) whose dependencies must all be met by the packages installed
# here, and the unpacked phone started from its desktop entry by GLib's launcher on a real X
# server (Xvfb).
# Run by CTest: xvfb-run ... package_test.sh BUILD-DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
chmod 700 "$work"
phone=
fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() {
  [[ -z $phone ]] || kill -9 "$phone" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
[[ -n ${DISPLAY:-} ]] || fail "no X display (run under xvfb-run)"
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian man desktop-file-validate \
  appstreamcli gio xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done

# The package.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$work"/out/*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}
[[ $(dpkg-deb -f "$deb" Package) == zundial ]] || fail "the package is not named zundial"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
# Read from the binary: the libraries the phone links, each as its Debian package.
for library in libqt6widgets6 libqt6network6 libpulse0 libbcg729-0 libc6; do
  [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
done
# Debian's own checks: any error or warning fails (informational tags do not).
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log" >&2; fail "lintian"; }

root=$work/root
dpkg -x "$deb" "$root"
share=$root/usr/share
for file in usr/bin/zundial usr/share/applications/zundial.desktop \
  usr/share/icons/hicolor/64x64/apps/zundial.png usr/share/icons/hicolor/256x256/apps/zundial.png \
  usr/share/doc/zundial/copyright usr/share/doc/zundial/changelog.gz \
  usr/share/man/man1/zundial.1.gz; do
  [[ -f $root/$file ]] || fail "the package lacks /$file"
done
metainfos=("$share"/metainfo/*.metainfo.xml)
((${#metainfos[@]} == 1)) && [[ -f ${metainfos[0]} ]] || fail "the package lacks its AppStream description"
metainfo=${metainfos[0]}
for size in 64 256; do
  [[ $(identify -format '%wx%h' "$share/icons/hicolor/${size}x$size/apps/zundial.png") == "${size}x$size" ]] \
    || fail "the ${size}x$size icon has another size"
done

# The validators: any error or warning fails.
desktop-file-validate "$share/applications/zundial.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" \
  || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
grep -q "<image>https://" "$metainfo" \
  || fail "the AppStream description has no screenshot"
grep -q "<release version=\"$version\"" "$metainfo" \
  || fail "the AppStream description lacks release $version"
changelog=$root/usr/share/doc/zundial/changelog.gz
[[ $(zcat "$changelog" | dpkg-parsechangelog -l - -S Version) == "$version" ]] \
  || fail "the changelog's latest entry is not $version"

# Every dependency is met by a package installed here, at the version asked for.
satisfied() { # satisfied 'name (>= version)'
  local name relation wanted installed
  read -r name relation wanted <<<"$(sed -E 's/^ *([^ (]+) *(\(([<>=]+) *([^)]+)\))? *$/\1 \3 \4/' <<<"$1")"
  installed=$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null) || return 1
  [[ $installed == "install ok installed "* ]] || return 1
  [[ -z $relation ]] || dpkg --compare-versions "${installed##* }" "$relation" "$wanted"
}
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
  met=
  IFS='|' read -ra choices <<<"$clause"
  for choice in "${choices[@]}"; do satisfied "$choice" && { met=1; break; }; done
  [[ -n $met ]] || fail "the dependency '$clause' is not met on this machine"
done

# The unpacked phone is self-contained: no path into the build folder, no missing library.
! readelf -d "$root/usr/bin/zundial" | grep -q 'RPATH\|RUNPATH' || fail "the phone keeps a run path"
! ldd "$root/usr/bin/zundial" | grep -q 'not found' || fail "a library of the phone is missing"
[[ $("$root/usr/bin/zundial" --version) == "zundial $version" ]] || fail "--version of the package"
# The manual page documents every option that --help lists.
manual=$(LC_ALL=C MANWIDTH=200 man -l "$share/man/man1/zundial.1.gz" 2>&1)
for option in $("$root/usr/bin/zundial" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  grep -qe "$option" <<<"$manual" || fail "the manual page does not document $option"
done

# launch XDG_DATA_HOME: the desktop entry, started by GLib's launcher from / with a fresh home;
# the phone's pid in $phone once its window shows.
mkdir -m 700 "$work/home" "$work/run"
launch() {
  (cd / && env -u WAYLAND_DISPLAY PATH="$root/usr/bin:$PATH" HOME="$work/home" \
    XDG_DATA_HOME="$1" XDG_DATA_DIRS="$share:/usr/share" XDG_RUNTIME_DIR="$work/run" \
    QT_QPA_PLATFORM=xcb PULSE_SERVER=unix:$work/no-sound-server \
    gio launch "$share/applications/zundial.desktop" >"$work/gio.log" 2>&1) \
    || { cat "$work/gio.log" >&2; fail "gio launch failed"; }
  window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Zundial$' | head -n 1) \
    || fail "the installed phone shows no window"
  phone=$(xdotool getwindowpid "$window")
  [[ $(readlink "/proc/$phone/exe") == "$root/usr/bin/zundial" ]] \
    || fail "the window is not the installed phone's: $(readlink "/proc/$phone/exe")"
}
stop() {
  kill "$phone"
  for _ in $(seq 50); do kill -0 "$phone" 2>/dev/null || break; sleep 0.1; done
  phone=
}
# launched_in DIRECTORY: the phone works in that folder, created private to the user.
launched_in() {
  [[ $(readlink "/proc/$phone/cwd") == "$1" ]] \
    || fail "the phone works in $(readlink "/proc/$phone/cwd"), not in $1"
  [[ $(stat -c %a "$1") == 700 ]] || fail "$1 is not private to the user"
}

# XDG_DATA_HOME unset (or not absolute, which the desktop's rules say to ignore): the default.
launch ""
launched_in "$work/home/.local/share/zundial"
stop
launch "relative/data"
launched_in "$work/home/.local/share/zundial"
[[ ! -e /relative ]] || fail "a relative XDG_DATA_HOME was used"
stop
launch "$work/data"
launched_in "$work/data/zundial"
stop
echo "PASS: $(basename "$deb") validates, its dependencies are met, its phone starts from its desktop entry"
