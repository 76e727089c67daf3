#!/usr/bin/env bash
# check_deb.sh BUILD_DIR WORK_DIR VERSION WITH_APP(0|1): builds the Debian package
# from BUILD_DIR with cpack, checks its metadata and file list with dpkg-deb,
# unpacks it into a scratch root and runs the unpacked vantrel-cli from there.
# Exit status 77 when dpkg-deb or dpkg-shlibdeps is missing.
set -euo pipefail
build=$1 work=$2 version=$3 with_app=$4

for tool in dpkg-deb dpkg-shlibdeps dpkg; do
  command -v "$tool" >/dev/null || { echo "$tool not found"; exit 77; }
done

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $work: ${debs[*]}"
deb=${debs[0]}

# Metadata.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vantrel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
expected_depends=(libc6 libstdc++6)
[ "$with_app" = 1 ] && expected_depends+=(libqt6widgets6 libqt6gui6 libqt6core6)
depended=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
for package in "${expected_depends[@]}"; do
  grep -qxF "$package" <<<"$depended" || fail "Depends lacks $package: $depends"
done
[ -n "$(field Description)" ] || fail "no Description"

# File list: every part a user of the package reaches for, and nothing
# outside /usr.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' >"$work/files.txt"
expected_files=(
  /usr/bin/vantrel-cli
  /usr/include/vantrel/hash/md4_family.h
  /usr/include/vantrel/cipher/blowfish.h
  /usr/include/vantrel/protection/protection.h
  /usr/include/vantrel/managers/hcmngr.h
  /usr/lib/cmake/Vantrel/VantrelConfig.cmake
  /usr/lib/cmake/Vantrel/VantrelConfigVersion.cmake
  /usr/lib/cmake/Vantrel/VantrelTargets.cmake
  /usr/lib/pkgconfig/vantrel.pc
  /usr/share/man/man1/vantrel-cli.1.gz
  /usr/share/bash-completion/completions/vantrel-cli
)
if [ "$with_app" = 1 ]; then
  expected_files+=(
    /usr/bin/vantrel-app
    /usr/share/applications/vantrel.desktop
    /usr/share/icons/hicolor/scalable/apps/vantrel.svg
    /usr/share/icons/hicolor/48x48/apps/vantrel.png
    /usr/share/icons/hicolor/256x256/apps/vantrel.png
  )
fi
for file in "${expected_files[@]}"; do
  grep -qxF "$file" "$work/files.txt" || fail "the package lacks $file"
done
grep -Eq '^/usr/lib/libvantrel\.(a|so)' "$work/files.txt" || fail "the package lacks the library"
outside=$(grep -v -e '^/usr$' -e '^/usr/' -e '^/$' "$work/files.txt" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

# The unpacked programs run from the scratch root.
root="$work/root"
dpkg -x "$deb" "$root"
"$root/usr/bin/vantrel-cli" --version | grep -qxF "vantrel-cli $version" ||
  fail "the unpacked vantrel-cli does not name version $version"
"$root/usr/bin/vantrel-cli" selftest >"$work/selftest.txt" ||
  { cat "$work/selftest.txt"; fail "the unpacked vantrel-cli selftest failed"; }
if grep -qv ' ok$' "$work/selftest.txt" || [ ! -s "$work/selftest.txt" ]; then
  cat "$work/selftest.txt"; fail "selftest reported a class that is not ok"
fi
echo "package ${deb##*/} checked"
