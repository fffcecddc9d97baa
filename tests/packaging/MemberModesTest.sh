#!/usr/bin/env bash
# The walk over a .deb's ar members that sets each member's mode to 0644
# (cmake/KorvelPackageMemberModes.cmake), on a fixture archive whose members have odd sizes
# before the last one (each followed by a padding byte the walk must step over) and mode 0600:
# after the walk every member is rw-r--r--, and the archive still lists every member.
#   MemberModesTest.sh <the walk's script>
set -euo pipefail
walk=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '2.0\n' >debian-binary
printf 'abcde' >control.tar.xz
printf '1234567' >data.tar.xz
printf 'x' >last
chmod 0600 debian-binary control.tar.xz data.tar.xz last
ar rcU package.deb debian-binary control.tar.xz data.tar.xz last
cmake -DCPACK_PACKAGE_FILES="$work/package.deb" -P "$walk"
listed=$(ar tv package.deb | awk '{print $1, $3, $NF}')
expected="rw-r--r-- 4 debian-binary
rw-r--r-- 5 control.tar.xz
rw-r--r-- 7 data.tar.xz
rw-r--r-- 1 last"
if [[ $listed != "$expected" ]]; then
  printf 'FAIL: the members after the walk:\n%s\nexpected:\n%s\n' "$listed" "$expected"
  exit 1
fi
echo "every member 0644, odd sizes stepped over"
