#!/usr/bin/env bash
# Builds the release binary and its Debian package, and checks them: the binary's hardening
# (hardening-check), the man page (mandoc -T lint, groff -ww), the package (reproducible,
# lintian with no error allowed). With --install it then installs the package with dpkg -i and runs the installed
# console once (this changes the machine: root only, meant for CI).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --all
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"

echo "== hardening-check"
# Control-flow protection is compiled in, but Debian's C start-up files carry no CET note, so
# no binary linked here can show it; the check is left out for that reason alone.
hardening-check --nocfprotection build/release/KorvelDisplayData

echo "== man page"
mandoc -T lint -W warning docs/KorvelDisplayData.1
groff -ww -t -man -Tutf8 docs/KorvelDisplayData.1 >/dev/null

echo "== package"
# Every time stamp in the package is the date of the newest changelog entry, as Debian's own
# tools do, so that the same sources give the same package bytes whenever they are packed.
# Every mode is set by the install rules, so the packer's umask changes nothing either.
SOURCE_DATE_EPOCH=$(date -d "$(dpkg-parsechangelog -l packaging/changelog -S Date)" +%s)
export SOURCE_DATE_EPOCH
pack() {
  rm -f build/release/*.deb
  (umask "$1" && cd build/release && cpack >/dev/null)
  ls build/release/korveldisplaydata_*.deb
}
package=$(pack 077)
mv "$package" build/release/umask-077-packing.saved
echo "packed under umask 077: $(sha256sum build/release/umask-077-packing.saved | cut -d' ' -f1)"
sleep 1 # a second later: any time of packing that slipped in would differ
package=$(pack 022)
echo "packed under umask 022: $(sha256sum "$package" | cut -d' ' -f1)"
if ! cmp build/release/umask-077-packing.saved "$package"; then
  echo "packing under umask 077 and 022 gave different packages" >&2
  exit 1
fi
rm build/release/umask-077-packing.saved
echo "packed twice, the same bytes"
dpkg-deb --field "$package" Package Version Architecture Maintainer Depends
lintian --fail-on error "$package"
echo "$package"

if [[ "${1:-}" == "--install" ]]; then
  echo "== install"
  dpkg -i "$package"
  /opt/tarn/tarn-korvel/bin/KorvelDisplayData -c
  # By its plain name, found on PATH through the package's link.
  (cd / && PATH=/usr/bin:/bin KorvelDisplayData --version)
  man -w KorvelDisplayData
fi
