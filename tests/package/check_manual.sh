#!/usr/bin/env bash
# The generated manual must format without a single warning, in mandoc and
# (when it is there) groff, and carry the project's version.
set -euo pipefail
page=$1 version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

grep -q "^\.TH KORVANIX 1 .*\"korvanix $version\"" "$page" || fail "header does not show version $version"

lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc: $lint"
[ -z "$lint" ] || fail "mandoc: $lint"

if command -v groff >/dev/null; then
  warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1) || fail "groff: $warnings"
  [ -z "$warnings" ] || fail "groff: $warnings"
fi
