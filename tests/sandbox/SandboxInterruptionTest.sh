#!/usr/bin/env bash
# No command of the sandbox outlives the console's report of it. A deletion of 16 keys in the
# sandbox is sent SIGTERM to its whole process group at moments spread over its run, as Ctrl-C
# or `kill -TERM -PGID` would: the console ends with 143 and says where it stopped, no process
# of the group is left, and the key store holds exactly the keys the report leaves (for
# "at key I" the sandbox's manager console, a shell script, may have finished key I or not).
# Then `-d 71 11 2>&1 | head -c 40`, whose reader leaves at once: every key is deleted, exit 1.
#   tests/sandbox/SandboxInterruptionTest.sh       (from anywhere; builds what it needs)
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/sandbox.sh >/dev/null
# shellcheck source=/dev/null
source build/demo/korvel_sandbox_console.paths.sh
export PATH=$KORVEL_ROOT/shim:$PATH KORVEL_SANDBOX=$KORVEL_ROOT KORVEL_CUSTOMER_FILE \
  KORVEL_KEY_STORE KORVEL_EXPORT_FOLDER
console=$KORVEL_CONSOLE
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# The example key store with module 11 of application 71 holding 16 keys, one a line.
store_of_16() {
  local keys
  keys=$(for i in $(seq -w 1 16); do printf '        <softkey>KEY-%s</softkey>\\n' "$i"; done)
  sed -e '/<softkey>0C19-E7A2-44F8-B613<\/softkey>/d' \
    -e "s|^\(.*\)<softkey>91D0-3B7C-A5E2-0F68</softkey>|$keys|" examples/keys.xml
}
keys_left() { grep -c '<softkey>KEY-' "$KORVEL_KEY_STORE" || true; }

failures=0
check() {
  if [[ $2 != "$3" ]]; then
    echo "FAIL: $1: got [$2], expected [$3]"
    failures=$((failures + 1))
  fi
}

for delay in 0 0.005 0.01 0.02 0.03 0.05 0.08 0.12; do
  store_of_16 >"$KORVEL_KEY_STORE"
  setsid "$console" -d 71 11 >"$out" 2>&1 &
  group=$!
  until grep -q 'deleted key' "$out"; do sleep 0.002; done
  sleep "$delay"
  kill -TERM -- "-$group"
  status=0
  wait "$group" || status=$?
  alive=$(kill -0 -- "-$group" 2>/dev/null && echo yes || echo no)
  check "after $delay s: exit status" "$status" 143
  check "after $delay s: a process of the group outlived the console" "$alive" no
  stopped=$(tail -n 1 "$out")
  left=$(keys_left)
  if [[ $stopped =~ ^Interrupted\ after\ key\ ([0-9]+)\ of\ 16\; ]]; then
    check "after $delay s: keys left after key ${BASH_REMATCH[1]}" "$left" $((16 - BASH_REMATCH[1]))
  elif [[ $stopped =~ ^Interrupted\ at\ key\ ([0-9]+)\ of\ 16\; ]]; then
    at=${BASH_REMATCH[1]}
    if ((left != 16 - at && left != 17 - at)); then
      check "after $delay s: keys left at key $at" "$left" "$((16 - at)) or $((17 - at))"
    fi
  else
    check "after $delay s: the last line" "$stopped" "Interrupted after/at key I of 16; ..."
  fi
done

store_of_16 >"$KORVEL_KEY_STORE"
status=0
"$console" -d 71 11 2>&1 | head -c 40 >/dev/null || status=${PIPESTATUS[0]}
check "2>&1 | head -c 40: exit status" "$status" 1
check "2>&1 | head -c 40: keys left" "$(keys_left)" 0

bash scripts/sandbox.sh --reset
((failures == 0)) && echo "sandbox: every interrupted deletion reported as it ended, nothing outlived it"
exit $((failures > 0))
