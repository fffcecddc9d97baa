#!/usr/bin/env bash
# What the monitoring agent learns through the real sudo and the shipped sudoers line, tried as
# the user nagios in a mount namespace of the test's own (/opt, /tmp and /etc/sudoers.d there
# are the test's; the shipped console reads the key store there):
#   - a file it swaps, through a link, between root's exported key file and one it wrote itself
#     (the same key ID, guessed) is never read as its own, over a thousand runs (or as many as
#     the third argument says);
#   - a root file it may not see, named in every way, says the same bytes whether it is there or
#     not;
#   - a pattern over a folder it may not list, at any level, expands to nothing.
#   CheckUnderSudoTest.sh <console> <sudoers file> [runs]   (as root; skipped with 77 otherwise)
set -euo pipefail
console=$(realpath "$1")
sudoers=$(realpath "$2")
runs=${3:-1000}

if [[ ${KORVEL_SUDO_TEST_INSIDE:-} != 1 ]]; then
  if [[ $(id -u) -ne 0 ]] || ! command -v unshare >/dev/null || ! command -v setpriv >/dev/null ||
    [[ ! -u /usr/bin/sudo ]] || ! id nagios >/dev/null 2>&1; then
    echo "skipped: needs root, unshare, setpriv, sudo and the user nagios"
    exit 77
  fi
  exec env KORVEL_SUDO_TEST_INSIDE=1 unshare --mount --propagation private bash "$0" "$@"
fi

# The console and the sudoers line may lie under a folder mounted over below (a checkout in
# /tmp): they are kept aside first, in a folder of /run, which stays.
stage=$(mktemp -d /run/korvel-sudo-test.XXXXXX)
trap 'rm -rf "$stage"' EXIT
cp "$console" "$stage/KorvelDisplayData"
cp "$sudoers" "$stage/sudoers"
for folder in /opt /tmp /etc/sudoers.d; do mount -t tmpfs -o mode=0755 tmpfs "$folder"; done
chmod 1777 /tmp
install -m 0440 "$stage/sudoers" /etc/sudoers.d/korvel-check
product=/opt/tarn/tarn-korvel
mkdir -p "$product/bin" "$product/etc/korvel-keys"
install -m 0755 "$stage/KorvelDisplayData" "$product/bin/KorvelDisplayData"
cat >"$product/etc/korvel-keys/keys.xml" <<'STORE'
<TARN_KORVEL_DATA_KEYS><keys><application><id>71</id><name>Valdro Studio</name><module><id>11</id><name>Renderer</name><softkey>0C19-E7A2-44F8-B613</softkey></module></application></keys></TARN_KORVEL_DATA_KEYS>
STORE
chmod 0600 "$product/etc/korvel-keys/keys.xml"
mkdir -p "$product/etc/korvel-data"
cat >"$product/etc/korvel-data/userinfo.xml" <<'DETAILS'
<customer_info>
  <company_name>Atelier Nord</company_name>
  <last_name>Lindqvist</last_name>
  <first_name>Maja</first_name>
  <email>maja@nord.example</email>
  <phone>+46 8 555 01 00</phone>
</customer_info>
DETAILS

# An exported key file of one key of module 11, named `application`, expiring in `days` days.
exported() {
  local application=$1 days=$2
  printf '<keys>\n<key>\n<application>%s</application>\n<application_ID>71</application_ID>\n' "$application"
  printf '<module>Renderer</module>\n<module_ID>11</module_ID>\n<start_date>2026-01-01</start_date>\n'
  printf '<expiration_date>%s</expiration_date>\n<key_id>0C19-E7A2-44F8-B613</key_id>\n</key>\n' \
    "$(date -u -d "+$days days" +%F)"
}
check() {
  setpriv --reuid=nagios --regid=nagios --init-groups env -i LC_ALL=C PATH=/usr/bin:/bin \
    sudo -n "$product/bin/KorvelDisplayData" --check -- "$@" 2>&1 || true
}

failures=0
expect() {
  if [[ $2 != "$3" ]]; then
    printf 'FAIL: %s:\n  got      [%s]\n  expected [%s]\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

# The sudoers line lets nagios run the check at all: root's exported key file, readable by all,
# is read.
mkdir -p /opt/pub
exported "Valdro Studio" 200 >/opt/pub/export.xml
chmod 0644 /opt/pub/export.xml
expect "the check as nagios" "$(check /opt/pub/export.xml | head -c 9)" "KORVEL OK"

# Files nagios could change are not read: one it may write only through a supplementary group,
# and one of its own that it made read-only (it may make it writable again). The group is this
# namespace's own.
cp /etc/group "$stage/group"
echo "korvel-writers:x:64124:nagios" >>"$stage/group"
mount --bind "$stage/group" /etc/group
exported "Valdro Studio" 3 >/opt/pub/group.xml
chown root:korvel-writers /opt/pub/group.xml
chmod 0664 /opt/pub/group.xml
exported "Valdro Studio" 3 >/opt/pub/own.xml
chown nagios:nagios /opt/pub/own.xml
chmod 0444 /opt/pub/own.xml
for file in /opt/pub/group.xml /opt/pub/own.xml; do
  expect "a file nagios could change: $file" "$(check "$file" | head -n 1 | sed 's/ |.*//')" \
    "KORVEL UNKNOWN - no exported key file could be read at $file"
done

# The race: nagios swaps its link /tmp/n/cur, renamed over whole, between root's file and its own
# forged one (the stored key's ID, another application name) as fast as it can, while it runs
# the check a thousand times. The forged file is never read; root's is, when the link names it.
mkdir -m 0755 /tmp/n
chown nagios:nagios /tmp/n
exported "FORGED" 3 >/tmp/n/forged.xml
chown nagios:nagios /tmp/n/forged.xml
setpriv --reuid=nagios --regid=nagios --init-groups bash -c '
  cd /tmp/n
  while :; do
    ln -sfn /opt/pub/export.xml next && mv -Tf next cur
    ln -sfn /tmp/n/forged.xml next && mv -Tf next cur
  done' &
swapper=$!
forged=0
real=0
for _ in $(seq "$runs"); do
  said=$(check /tmp/n/cur | head -n 1)
  case $said in
    *FORGED*) forged=$((forged + 1)) ;;
    "KORVEL OK"*) real=$((real + 1)) ;;
  esac
done
kill "$swapper"
wait "$swapper" 2>/dev/null || true
echo "the race: root's file read $real times of $runs, the forged one $forged times"
expect "the race: runs that read the forged file" "$forged" 0
expect "the race: root's file read at all" "$((real > 0))" 1

# A root file nagios may not see, and the same path with no file: the same bytes, whichever way
# it is named. /opt/a holds export.xml and a folder x; /opt/b is /opt/a without export.xml.
for where in a b; do
  mkdir -p "/opt/$where/x"
  chmod 0700 "/opt/$where"
done
exported "Valdro Studio" 3 >/opt/a/export.xml
chmod 0600 /opt/a/export.xml
for paths in "F" "F F/./export.xml" "F D/x/../export.xml" "D/*" "D/*.xml" "D/x/*" "F D/./*"; do
  there=() missing=()
  for path in $paths; do
    path=${path//F/D/export.xml}
    there+=("${path//D//opt/a}")
    missing+=("${path//D//opt/b}")
  done
  expect "a root file, named as '$paths': the same bytes whether there or not" \
    "$(check "${there[@]}" | sed 's|/opt/a|/opt/b|g')" "$(check "${missing[@]}")"
done

# Patterns over folders nagios may search but not list, at each level: no name from them.
mkdir -p /opt/deep/l1/l2
exported "Valdro Studio" 200 >/opt/deep/l1/l2/export.xml
chmod 0644 /opt/deep/l1/l2/export.xml
for level in /opt/deep /opt/deep/l1 /opt/deep/l1/l2; do
  chmod 0755 /opt/deep /opt/deep/l1 /opt/deep/l1/l2
  chmod 0711 "$level"
  for pattern in "/opt/deep/*/l2/export.xml" "/opt/deep/l1/*/export.xml" "/opt/deep/l1/l2/*"; do
    said=$(check "$pattern" | head -n 1)
    case $pattern in
      # A pattern whose folders nagios may all list names the file.
      "/opt/deep/*/"*) listable=$([[ $level != /opt/deep ]] && echo 1 || echo 0) ;;
      "/opt/deep/l1/*/"*) listable=$([[ $level != /opt/deep/l1 ]] && echo 1 || echo 0) ;;
      *) listable=$([[ $level != /opt/deep/l1/l2 ]] && echo 1 || echo 0) ;;
    esac
    if ((listable)); then
      expect "$pattern, $level not listable" "${said:0:9}" "KORVEL OK"
    else
      expect "$pattern, $level not listable" "${said%% |*}" \
        "KORVEL UNKNOWN - the pattern $pattern matches no exported key file"
    fi
  done
done

if ((failures > 0)); then
  echo "$failures failed"
  exit 1
fi
echo "--check under sudo: every row passed"
