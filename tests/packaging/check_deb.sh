#!/usr/bin/env bash
# check_deb.sh BUILD_DIR WORK_DIR VERSION WITH_APP(0|1): builds the Debian
# packages from BUILD_DIR with cpack, checks each package's metadata and file
# list with dpkg-deb, unpacks them all into one scratch root and runs the
# unpacked vantrel-cli there against the unpacked shared library.
# Exit status 77 when dpkg-deb or dpkg-shlibdeps is missing.
# A grep at the end of a pipe reads all of its input (no -q): with pipefail,
# a grep -q that stops at the first match can fail the pipe by SIGPIPE.
set -euo pipefail
build=$1 work=$2 version=$3 with_app=$4
major=${version%%.*}
lib=libvantrel$major

for tool in dpkg-deb dpkg-shlibdeps dpkg; do
  command -v "$tool" >/dev/null || { echo "$tool not found"; exit 77; }
done

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the packages"; }

arch=$(dpkg --print-architecture)
packages=("$lib" libvantrel-dev vantrel-cli)
[ "$with_app" = 1 ] && packages+=(vantrel-app)
count=$(find "$work" -maxdepth 1 -name '*.deb' | wc -l)
[ "$count" -eq ${#packages[@]} ] ||
  fail "expected ${#packages[@]} packages, cpack wrote $count: $(ls "$work"/*.deb)"

# deb PACKAGE: the file of the package.
deb() { echo "$work/${1}_${version}_${arch}.deb"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
# The packages that PACKAGE's Depends names, one a line.
depended() { field "$1" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//'; }

# PACKAGE DEPENDS...: metadata, and the packages that Depends must name.
check_metadata() {
  local package=$1
  shift
  [ -f "$(deb "$package")" ] || fail "no package $package: $(ls "$work"/*.deb)"
  [ "$(field "$package" Package)" = "$package" ] || fail "$package: Package is '$(field "$package" Package)'"
  [ "$(field "$package" Version)" = "$version" ] || fail "$package: Version is '$(field "$package" Version)'"
  [ "$(field "$package" Architecture)" = "$arch" ] || fail "$package: Architecture is '$(field "$package" Architecture)'"
  [ -n "$(field "$package" Description)" ] || fail "$package: no Description"
  local wanted
  for wanted in "$@"; do
    depended "$package" | grep -xF "$wanted" >/dev/null || fail "$package: Depends lacks $wanted: $(field "$package" Depends)"
  done
}
check_metadata "$lib" libc6 libstdc++6
check_metadata libvantrel-dev "$lib"
check_metadata vantrel-cli "$lib" libc6 libstdc++6
[ "$with_app" = 1 ] && check_metadata vantrel-app "$lib" libqt6widgets6 libqt6gui6 libqt6core6
# The programs and the development files need the library of the same version.
for package in libvantrel-dev vantrel-cli $([ "$with_app" = 1 ] && echo vantrel-app); do
  field "$package" Depends | grep -F "$lib (= $version)" >/dev/null ||
    fail "$package does not depend on $lib (= $version): $(field "$package" Depends)"
done
# The library package names its library for dpkg-shlibdeps of other packages.
dpkg-deb --ctrl-tarfile "$(deb "$lib")" | tar -t | grep -x './shlibs' >/dev/null ||
  fail "$lib has no shlibs file"

# FILE... belong to PACKAGE (a pattern ending in * matches a prefix).
files() { dpkg-deb -c "$(deb "$1")" | awk '{print $6}' | sed 's|^\./|/|; s|/$||'; }
check_files() {
  local package=$1 list
  shift
  list=$(files "$package")
  local file
  for file in "$@"; do
    if [[ $file == *'*' ]]; then
      grep -q "^${file%\*}" <<<"$list" || fail "$package lacks $file"
    else
      grep -qxF "$file" <<<"$list" || fail "$package lacks $file"
    fi
  done
  local outside
  outside=$(grep -v -e '^/usr$' -e '^/usr/' -e '^/$' <<<"$list" || true)
  [ -z "$outside" ] || fail "$package has files outside /usr: $outside"
}
# PACKAGE PATTERN: no file of PACKAGE matches the extended regular expression.
check_absent() {
  local found
  found=$(files "$1" | grep -E "$2" || true)
  [ -z "$found" ] || fail "$1 must not hold: $found"
}

check_files "$lib" "/usr/lib/libvantrel.so.$major" "/usr/lib/libvantrel.so.$version" \
  "/usr/share/doc/$lib/copyright"
check_absent "$lib" '\.(a|h)$|/libvantrel\.so$|/bin/'
check_files libvantrel-dev /usr/lib/libvantrel.so /usr/lib/libvantrel.a \
  /usr/include/vantrel/hash/md4_family.h /usr/include/vantrel/cipher/blowfish.h \
  /usr/include/vantrel/protection/protection.h /usr/include/vantrel/protection/export.h \
  /usr/include/vantrel/managers/hcmngr.h \
  /usr/lib/cmake/Vantrel/VantrelConfig.cmake /usr/lib/cmake/Vantrel/VantrelConfigVersion.cmake \
  /usr/lib/cmake/Vantrel/VantrelTargets.cmake /usr/lib/pkgconfig/vantrel.pc \
  /usr/share/doc/libvantrel-dev/copyright
check_absent libvantrel-dev '/libvantrel\.so\.|/bin/|_tables\.h$'
check_files vantrel-cli /usr/bin/vantrel-cli /usr/share/man/man1/vantrel-cli.1.gz \
  /usr/share/bash-completion/completions/vantrel-cli /usr/share/doc/vantrel-cli/security.md \
  /usr/share/doc/vantrel-cli/compatibility.md /usr/share/doc/vantrel-cli/copyright
check_absent vantrel-cli '/lib/|/include/|vantrel-app'
if [ "$with_app" = 1 ]; then
  check_files vantrel-app /usr/bin/vantrel-app /usr/share/applications/vantrel.desktop \
    /usr/share/icons/hicolor/scalable/apps/vantrel.svg /usr/share/icons/hicolor/48x48/apps/vantrel.png \
    /usr/share/icons/hicolor/256x256/apps/vantrel.png /usr/share/doc/vantrel-app/copyright
  check_absent vantrel-app '/lib/|/include/|vantrel-cli'
fi
dpkg-deb --fsys-tarfile "$(deb vantrel-cli)" | tar -xO ./usr/share/doc/vantrel-cli/copyright |
  grep '^License: Expat' >/dev/null || fail "vantrel-cli's copyright file names no license"

# All packages side by side in one scratch root; the unpacked program runs
# against the unpacked shared library.
root="$work/root"
for package in "${packages[@]}"; do dpkg -x "$(deb "$package")" "$root"; done
export LD_LIBRARY_PATH="$root/usr/lib"
ldd "$root/usr/bin/vantrel-cli" | grep -F "$root/usr/lib/libvantrel.so.$major" >/dev/null ||
  fail "the unpacked vantrel-cli does not load the unpacked library: $(ldd "$root/usr/bin/vantrel-cli")"
"$root/usr/bin/vantrel-cli" --version | grep -xF "vantrel-cli $version" >/dev/null ||
  fail "the unpacked vantrel-cli does not name version $version"
"$root/usr/bin/vantrel-cli" selftest >"$work/selftest.txt" ||
  { cat "$work/selftest.txt"; fail "the unpacked vantrel-cli selftest failed"; }
if grep -qv ' ok$' "$work/selftest.txt" || [ ! -s "$work/selftest.txt" ]; then
  cat "$work/selftest.txt"; fail "selftest reported a class that is not ok"
fi
echo "packages checked: ${packages[*]}"
