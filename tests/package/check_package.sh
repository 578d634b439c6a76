#!/usr/bin/env bash
# Packs the build tree into a .deb and checks it the way an installation
# would see it: name, control fields, contents, and a program that runs
# from the extracted tree.
set -euo pipefail
build=$1 version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"

deb=$scratch/out/korvanix_${version}-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "expected $(basename "$deb"), cpack made: $(ls "$scratch/out")"

dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb cannot read the control part"
[ "$(dpkg-deb -f "$deb" Package)" = korvanix ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
grep -Eq '(^|, )libc6( |,|$)' <<<"$depends" || fail "Depends lacks libc6: $depends"
grep -Eq '(^|, )(libncursesw6|libtinfo6)( |,|$)' <<<"$depends" || fail "Depends lacks ncurses: $depends"

contents=$(dpkg-deb -c "$deb")
grep -q ' \./usr/bin/korvanix$' <<<"$contents" || fail "no usr/bin/korvanix in: $contents"
grep -q ' \./usr/share/man/man1/korvanix\.1$' <<<"$contents" || fail "no manual in: $contents"

dpkg -x "$deb" "$scratch/root"
reported=$("$scratch/root/usr/bin/korvanix" --version) || fail "the packed program failed"
[ "$reported" = "korvanix $version" ] || fail "the packed program says '$reported'"
