#!/usr/bin/env bash
# scripts/package.sh fails when its packing does: once with a packer that fails, once with one
# that packs but ignores the umask it was started with. Each run must end non-zero, name the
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
chmod +x "$packers/failing" "$packers/umask-ignoring"

failures=0
for packer in failing umask-ignoring; do
  status=0
  log=$(KORVEL_CPACK=$packers/$packer bash scripts/package.sh 2>&1) || status=$?
  if ((status == 0)) || grep -q '^packed twice, the same bytes$' <<<"$log"; then
    echo "FAIL: package.sh with the $packer packer ended with $status:"
    echo "$log" | tail -n 5
    failures=$((failures + 1))
  fi
done
((failures == 0)) && echo "package.sh fails when its packing fails"
exit $((failures > 0))
