#!/usr/bin/env bash
# scripts/package.sh fails when its packing does: once with a packer that fails, once with one
# that packs but ignores the umask it was started with, once with one that packs a folder 0750. Each run must end non-zero, name the
# failure and never claim two equal packings. Run after scripts/package.sh (CI does), so the
# release build is there already.
#   tests/packaging/PackageFailureTest.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

packers=$(mktemp -d)
trap 'rm -rf "$packers"' EXIT
cat >"$packers/failing" <<'SCRIPT'
#!/bin/sh
echo "CMake Error: no ar member header" >&2
exit 1
SCRIPT
cat >"$packers/umask-ignoring" <<'SCRIPT'
#!/bin/sh
umask 022
exec cpack "$@"
SCRIPT
# Packs as cpack does, then packs the package again with its /opt folder 0750, under a umask of
# its own: the same bytes both times, so only the check of the folders' modes can find it.
cat >"$packers/folders-0750" <<'SCRIPT'
#!/bin/sh
set -e
cpack "$@"
umask 022
for deb in korveldisplaydata_*.deb; do
  tree=$(mktemp -d)
  dpkg-deb -R "$deb" "$tree/root"
  chmod 0750 "$tree/root/opt"
  find "$tree/root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -b "$tree/root" "$deb" >/dev/null
  rm -rf "$tree"
done
SCRIPT
chmod +x "$packers/failing" "$packers/umask-ignoring" "$packers/folders-0750"

failures=0
# packer, and what package.sh must say about it
for row in "failing:CMake Error: no ar member header" \
  "umask-ignoring:the umask did not reach it" \
  "folders-0750:folders in the package that are not drwxr-xr-x"; do
  packer=${row%%:*}
  said=${row#*:}
  status=0
  log=$(KORVEL_CPACK=$packers/$packer bash scripts/package.sh 2>&1) || status=$?
  if ((status == 0)) || ! grep -qF "$said" <<<"$log" ||
    { [[ $packer != folders-0750 ]] && grep -q '^packed twice, the same bytes$' <<<"$log"; }; then
    echo "FAIL: package.sh with the $packer packer ended with $status, without [$said]:"
    echo "$log" | tail -n 5
    failures=$((failures + 1))
  fi
done
((failures == 0)) && echo "package.sh fails when its packing fails"
exit $((failures > 0))
