#!/usr/bin/env bash
# Builds the release binary and its Debian package, and checks them: the binary's hardening
# (hardening-check), the man page (mandoc -T lint, groff -ww), the package (reproducible,
# lintian with no error allowed). Then builds the Ansible collection's tarball and checks that
# it installs offline and that ansible-doc shows each module. With --install it then installs
# the package with dpkg -i and runs the installed console once (this changes the machine: root
# only, meant for CI).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --package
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
# KORVEL_CPACK names the packer (cpack by default), so that a test can make packing fail.
packer=${KORVEL_CPACK:-cpack}
# pack <umask> <mode it gives a new file>: packs under that umask into build/release. CPack's
# own intermediate control.tar.gz is made with the packer's umask, so its mode shows that the
# packing really ran under it.
pack() {
  rm -rf build/release/_CPack_Packages build/release/*.deb
  (umask "$1" && cd build/release && "$packer" >/dev/null)
  local control mode
  control=$(find build/release/_CPack_Packages -name control.tar.gz -print -quit)
  mode=$(stat -c %a "$control")
  if [[ $mode != "$2" ]]; then
    echo "packing under umask $1 made $control with mode $mode, not $2: the umask did not reach it" >&2
    exit 1
  fi
}
# The one package a packing made; fails unless there is exactly one.
made_package() {
  local made=(build/release/korveldisplaydata_*.deb)
  if [[ ${#made[@]} -ne 1 || ! -f ${made[0]} ]]; then
    echo "packing made no package" >&2
    exit 1
  fi
  package=${made[0]}
}
first=build/release/umask-077-packing.saved
pack 077 600
made_package
mv "$package" "$first"
echo "packed under umask 077: $(sha256sum "$first" | cut -d' ' -f1)"
sleep 1 # a second later: any time of packing that slipped in would differ
pack 022 644
made_package
echo "packed under umask 022: $(sha256sum "$package" | cut -d' ' -f1)"
if ! cmp "$first" "$package"; then
  echo "packing under umask 077 and 022 gave different packages" >&2
  exit 1
fi
rm "$first"
echo "packed twice, the same bytes"
# Every folder in the package is drwxr-xr-x, whatever the umask of the packer.
folders=$(dpkg-deb -c "$package" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"')
if [[ -n $folders ]]; then
  printf 'folders in the package that are not drwxr-xr-x:\n%s\n' "$folders" >&2
  exit 1
fi
dpkg-deb --field "$package" Package Version Architecture Maintainer Depends
# lintian warns "running with root privileges is not recommended!" when run as root (CI): it
# only reads the package here, so the warning is harmless and turned off.
lintian_options=(--fail-on error)
[[ $(id -u) -eq 0 ]] && lintian_options+=(--allow-root)
lintian "${lintian_options[@]}" "$package"
echo "$package"

echo "== Ansible collection"
# The collection tarn.korvel as a tarball beside the package. It must install from the tarball
# alone, with no network, and ansible-doc must show each module's whole manual.
rm -f build/release/tarn-korvel-*.tar.gz
ansible-galaxy collection build ansible --output-path build/release >/dev/null
collections=(build/release/tarn-korvel-*.tar.gz)
installed=$(mktemp -d)
trap 'rm -rf "$installed"' EXIT
ansible-galaxy collection install --offline "${collections[0]}" -p "$installed" >/dev/null 2>&1
for module in korvel_info korvel_keys korvel_customer korvel_report; do
  manual=$(ANSIBLE_COLLECTIONS_PATH=$installed ansible-doc "tarn.korvel.$module" 2>/dev/null)
  for section in OPTIONS EXAMPLES "RETURN VALUES"; do
    if ! grep -q "^$section" <<<"$manual"; then
      echo "ansible-doc tarn.korvel.$module shows no $section" >&2
      exit 1
    fi
  done
done
echo "${collections[0]}"

if [[ "${1:-}" == "--install" ]]; then
  echo "== install"
  dpkg -i "$package"
  /opt/tarn/tarn-korvel/bin/KorvelDisplayData -c
  # By its plain name, found on PATH through the package's link.
  (cd / && PATH=/usr/bin:/bin KorvelDisplayData --version)
  man -w KorvelDisplayData
fi
