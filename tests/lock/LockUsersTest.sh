#!/usr/bin/env bash
# Who may take the lock of the changes, tried with the shipped console by a second user (nobody,
# through setpriv) in a mount namespace of the test's own: /run, /opt and /etc/group there are
# the test's, the lock is made by the package's tmpfiles.d line, and a stand-in manager console
# records each call. A user outside the group korvel can neither open the lock nor remove,
# replace or plant anything beside it; a member takes turns with root, and root's console names
# the member's process and user while it waits; a lock file that is not root's, or a link in its
# place, is refused.
#   LockUsersTest.sh <console> <tmpfiles.d file> <postinst>   (as root; skipped with 77 otherwise)
set -euo pipefail
console=$(realpath "$1")
tmpfiles=$(realpath "$2")
postinst=$(realpath "$3")

if [[ ${KORVEL_LOCK_TEST_INSIDE:-} != 1 ]]; then
  if [[ $(id -u) -ne 0 ]] || ! command -v unshare >/dev/null || ! command -v setpriv >/dev/null; then
    echo "skipped: needs root, unshare and setpriv"
    exit 77
  fi
  exec env KORVEL_LOCK_TEST_INSIDE=1 unshare --mount --propagation private bash "$0" "$@"
fi

# The namespace's own folders.
for folder in /run /opt; do mount -t tmpfs -o mode=0755 tmpfs "$folder"; done
product=/opt/tarn/tarn-korvel
mkdir -p "$product/bin" "$product/etc/korvel-keys" /opt/shim
cp "$console" "$product/bin/KorvelDisplayData"
printf '#!/bin/sh\nexec "$@"\n' >/opt/shim/sudo
cat >"$product/bin/KorvelManagerConsole" <<'STANDIN'
#!/bin/sh
echo "$(id -un) $*" >>/opt/calls.log
STANDIN
chmod 0755 /opt/shim/sudo "$product/bin/KorvelManagerConsole"
touch /opt/calls.log
chmod 0666 /opt/calls.log
export PATH=/opt/shim:/usr/bin:/bin LC_ALL=C
# The group korvel: the machine's own where the package made it, else one of this namespace's.
korvel_gid=$(getent group korvel | cut -d: -f3) || true
if [[ -z $korvel_gid ]]; then
  korvel_gid=64123
  cp /etc/group /opt/group
  echo "korvel:x:$korvel_gid:" >>/opt/group
  mount --bind /opt/group /etc/group
fi

lock=/run/korvel-display-data/lock
store() {
  cat >"$product/etc/korvel-keys/keys.xml" <<'STORE'
<TARN_KORVEL_DATA_KEYS><keys><application><id>71</id><name>Valdro Studio</name><module><id>10</id><name>Designer</name><softkey>A</softkey><softkey>B</softkey></module></application></keys></TARN_KORVEL_DATA_KEYS>
STORE
  : >/opt/calls.log
}
make_lock() {
  rm -rf /run/korvel-display-data
  if command -v systemd-tmpfiles >/dev/null; then
    systemd-tmpfiles --create "$tmpfiles"
  else
    install -d -m 0755 /run/korvel-display-data
    install -g korvel -m 0640 /dev/null "$lock"
  fi
}
nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
member() { setpriv --reuid=65534 --regid=65534 --groups="$korvel_gid" "$@"; }

failures=0
check() {
  if [[ $2 != "$3" ]]; then
    printf 'FAIL: %s:\n  got      [%s]\n  expected [%s]\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
console=$product/bin/KorvelDisplayData

make_lock
check "the lock as tmpfiles.d makes it" "$(stat -c '%U:%G %a' /run/korvel-display-data "$lock" | paste -sd' ')" \
  "root:root 755 root:korvel 640"

# Outside the group: nothing to open, nothing to remove, replace or plant.
store
check "nobody's flock of the lock" "$(nobody flock -n "$lock" true 2>&1 || true)" \
  "flock: cannot open lock file $lock: Permission denied"
for attempt in "rm -f $lock" "mv $lock $lock.x" "ln -s /tmp/x $lock.new" "touch /run/korvel-display-data/x"; do
  check "nobody's $attempt" "$(nobody sh -c "$attempt" >/dev/null 2>&1 && echo done || echo refused)" refused
done
out=$(nobody "$console" -d 71 10 2>&1) && status=0 || status=$?
check "nobody's -d" "$status: $out" \
  "4: KorvelDisplayData: the lock $lock could not be opened: Permission denied; nothing was run."
check "what nobody's -d ran" "$(cat /opt/calls.log)" ""
out=$(timeout 10 "$console" -d 71 10 2>&1) && status=0 || status=$?
check "root's -d beside nobody" "$status: $(cat /opt/calls.log | paste -sd'|')" \
  "0: root --delete -a 71 -m 10 -k A|root --delete -a 71 -m 10 -k B"

# A member of korvel takes turns with root, and root's console says whose process it waits for
# (setpriv runs the command in its own place, so $! is its number): flock, or, in the ordinary
# "exec 9<lock; flock 9; exec sleep", the shell (now sleep) that holds the lock once the flock
# that took it has ended, never "(ended)".
waits_for() {
  local what=$1 shown=$2 holder out status
  shift 2
  store
  setpriv --reuid=65534 --regid=65534 --groups="$korvel_gid" "$@" &
  holder=$!
  sleep 0.5
  out=$(timeout 10 "$console" -d 71 10 2>&1 >/dev/null) && status=0 || status=$?
  wait "$holder"
  check "root's -d while $what holds the lock" "$status: $out" \
    "0: KorvelDisplayData: waiting for process $holder (nobody: $shown), which holds the lock $lock: another change is being made on this workstation."
}
waits_for "a member" "flock, 3 arguments not shown" flock "$lock" sleep 2
waits_for "a member's child" "sleep, 1 argument not shown" bash -c "exec 9<$lock; flock 9; exec sleep 2"
# A holder whose arguments hold a key string: its program and how many arguments, never them.
waits_for "a member with a key in its arguments" "flock, 5 arguments not shown" \
  flock "$lock" sh -c 'sleep 2' 7F3A-22C1-9B0E-5D44

# A holder that hands its descriptor to a child and ends, while a console already waits (which
# has the lock file open too, and holds nothing): a second console names the child.
store
hand=/opt/hand
mkdir -m 0777 "$hand"
member timeout 10 bash -c "exec 9<$lock; flock 9; until [ -e $hand/go ]; do sleep 0.05; done; sleep 3 & echo \$! >$hand/child" &
sleep 0.3
timeout 10 "$console" -d 71 10 >/dev/null 2>&1 &
first_waiting=$!
sleep 0.3
touch "$hand/go"
for _ in $(seq 100); do [[ -s $hand/child ]] && break; sleep 0.05; done
sleep 0.2
out=$(timeout 10 "$console" -d 71 10 2>&1 >/dev/null | head -n 1) || true
wait "$first_waiting" || true
check "root's -d while a handed-on descriptor holds the lock, a console waiting already" "$out" \
  "KorvelDisplayData: waiting for process $(cat "$hand/child" 2>/dev/null) (nobody: sleep, 1 argument not shown), which holds the lock $lock: another change is being made on this workstation."
store
out=$(member "$console" -d 71 10 2>&1) && status=0 || status=$?
check "a member's -d" "$status: $out $(paste -sd'|' /opt/calls.log)" \
  "0:  nobody --delete -a 71 -m 10 -k A|nobody --delete -a 71 -m 10 -k B"

# A process blocked in flock(2) on the lock, whose number is lower than the holder's (it began
# first): the holder is named, never the waiter.
store
setpriv --reuid=65534 --regid=65534 --groups="$korvel_gid" \
  bash -c "until [ -e $hand/go-wait ]; do sleep 0.05; done; exec flock $lock true" &
blocked=$!
setpriv --reuid=65534 --regid=65534 --groups="$korvel_gid" flock "$lock" sleep 3 &
holder=$!
sleep 0.3
touch "$hand/go-wait"
sleep 0.3
out=$(timeout 10 "$console" -d 71 10 2>&1 >/dev/null | head -n 1) || true
wait "$blocked" "$holder" || true
check "root's -d while a process with a lower number waits in flock(2) ($blocked < $holder)" "$out" \
  "KorvelDisplayData: waiting for process $holder (nobody: flock, 3 arguments not shown), which holds the lock $lock: another change is being made on this workstation."

# A lock that is not root's, that others than root and korvel may open, that has a second name
# (a hard link), or a link in its place, is refused: nothing runs.
for plant in "chown nobody $lock" "chmod 0660 $lock" "chmod 0644 $lock" "chgrp users $lock" \
  "ln $lock /run/lock-elsewhere" \
  "rm $lock; ln -s /opt/calls.log $lock"; do
  make_lock
  store
  sh -c "$plant"
  out=$("$console" -d 71 10 2>&1) && status=0 || status=$?
  case $plant in
    chown*) why="is refused: it is not root's" ;;
    "chmod 0660"*) why="is refused: it may be written by others than root" ;;
    "chmod 0644"*) why="is refused: it may be opened by others than root and the group korvel" ;;
    chgrp*) why="is refused: its group users may open it, not the group korvel alone" ;;
    "ln $lock"*) why="is refused: it has 2 links, not one" ;;
    *) why="could not be opened: Too many levels of symbolic links" ;;
  esac
  check "-d after $plant" "$status: $out $(cat /opt/calls.log)" \
    "4: KorvelDisplayData: the lock $lock $why; nothing was run. "
done

rm -f /run/lock-elsewhere

# Root's console makes a missing lock as tmpfiles.d does, whatever root's umask; a member can
# then take it.
for mask in 022 077; do
  rm -rf /run/korvel-display-data
  store
  (umask "$mask" && "$console" -d 71 10 >/dev/null)
  check "the lock root's console made under umask $mask" \
    "$(stat -c '%U:%G %a' /run/korvel-display-data "$lock" | paste -sd' ')" "root:root 755 root:korvel 640"
  store
  out=$(member "$console" -d 71 10 2>&1) && status=0 || status=$?
  check "a member's -d after umask $mask" "$status: $out" "0: "
done

# Right after an install, before any boot: the lock the package's postinst makes is taken by a
# member's -d and by root's.
rm -rf /run/korvel-display-data
sh "$postinst" configure
check "the lock as the postinst makes it" "$(stat -c '%U:%G %a' /run/korvel-display-data "$lock" | paste -sd' ')" \
  "root:root 755 root:korvel 640"
store
out=$(member "$console" -d 71 10 2>&1) && status=0 || status=$?
check "a member's -d after the postinst" "$status: $out" "0: "
store
out=$("$console" -d 71 10 2>&1) && status=0 || status=$?
check "root's -d after the postinst" "$status: $out" "0: "

if ((failures > 0)); then
  echo "$failures failed"
  exit 1
fi
echo "the lock: every row passed"
