#!/usr/bin/env bash
# Installer updates of a per-user installation, end to end: the real host
# with the real web client under a private virtual display and HOME, and the
# demo server on the demo profile's ports serving the release folder.
#
#   update.sh <host A> <host B> <gradewise-demo-server> <gw_publish_release> <update secret key>
#
# A (the product's version) is installed from its archive with install.sh.
#   1. B is published signed with another key: A's check fails, nothing is
#      switched in and `current` still starts A.
#   2. B is published signed with the update key: A's page shows "Restart to
#      update" with "Gradewise 0.0.42 is ready"; the click restarts through
#      `current`, whose A hands over to B; B, once started, takes `current`
#      and removes A.
#   3. A is installed again, and C, a signed 0.0.42 whose program exits at
#      once, is published: the restart hands over to C, which never starts;
#      the next start through `current` runs A on, which removes C and does
#      not offer it again.
set -euo pipefail
host_a=$(realpath -m "$1")
host_b=$(realpath -m "$2")
demo_server=$(realpath -m "$3")
publish=$(realpath -m "$4")
secret_key=$(realpath -m "$5")
root=$(cd "$(dirname "$0")/../../.." && pwd)
email=teacher@host-e2e.demo
password=host-e2e-pass-5310

source "$root/scripts/lib/e2e.sh"

e2e_need_demo_ports

bash "$root/scripts/package.sh" --program "$host_a" --version 0.0.41 --no-deb --out "$work/a" >/dev/null ||
  fail "packaging A failed"
bash "$root/scripts/package.sh" --program "$host_b" --version 0.0.42 --no-deb --out "$work/b" >/dev/null ||
  fail "packaging B failed"
# A real program that ends at once; it carries B's runtime id, as every build does, so packaging
# takes it for the same profile.
runtime_id=$(grep -aoE -m 1 'gradewise/[A-Za-z0-9_-]+/[0-9a-f]{40}' "$host_b" | head -n 1)
printf '__attribute__((used)) static const char id[] = "%s";\nint main(void) { return 1; }\n' "$runtime_id" |
  cc -x c -o "$work/c-program" - || fail "building C's program failed"
bash "$root/scripts/package.sh" --program "$work/c-program" --version 0.0.42 --no-deb --out "$work/c" >/dev/null ||
  fail "packaging C failed"
minisign -G -W -f -p "$work/other.pub" -s "$work/other.key" >/dev/null || fail "minisign could not make a key"

mkdir -p "$work/release"
"$demo_server" --data "$work/demo-data" --port 8787 --jobs-port 8788 --release "$work/release" \
  --teacher-email "$email" --teacher-password "$password" >"$work/demo.log" 2>&1 &
pids+=($!)
wait_for 300 grep -q 'listening on' "$work/demo.log" || fail "the demo server did not start"

e2e_start_display
mkdir -p "$work/unpacked"
tar -xzf "$work/a/gradewise-0.0.41-linux-x86_64.tar.gz" -C "$work/unpacked"
sh "$work/unpacked/install.sh" >/dev/null || fail "installing A failed"
lib=$HOME/.local/lib/gradewise
[[ $(readlink "$lib/current") == 0.0.41 ]] || fail "A's install did not point current at 0.0.41"

publish_b() {  # publish_b <secret key> [<packaging folder>]
  "$publish" --installer "$work/${2:-b}/gradewise-0.0.42-linux-x86_64.tar.gz" --version 0.0.42 \
    --out "$work/release" --base-url http://127.0.0.1:8787/releases --secret-key "$1" >/dev/null ||
    fail "publishing ${2:-b} failed"
}

start_a() {  # start_a <log name>
  "$lib/current/bin/gradewise" >"$work/$1.log" 2>&1 &
  host_pid=$!
  pids+=($host_pid)
  log=$work/$1.log
}
wait_line() {  # wait_line <pattern> <seconds> <what>
  wait_for $(($2 * 10)) grep -qE "$1" "$log" || fail "$3"
}

# 1. Another key's signature.
publish_b "$work/other.key"
start_a wrong-key
wait_line 'e2e: signed in' 180 "A did not sign in"
wait_line 'ota: installer update failed: .*signature' 120 "A did not refuse B's signature"
kill "$host_pid"
wait "$host_pid" 2>/dev/null || true
[[ $(readlink "$lib/current") == 0.0.41 && ! -e $lib/0.0.42 ]] || fail "a wrongly signed B was switched in"
grep -q 'Restart to update' "$log" && fail "A offered a restart for a wrongly signed B"
echo "ok: B signed with another key is never switched in"

# 2. The update key's signature.
publish_b "$secret_key"
start_a update
wait_line 'e2e: tooltip: ' 180 "A's page never showed Restart to update"
grep -q 'e2e: tooltip: Gradewise 0.0.42 is ready' "$log" || fail "the tooltip does not name 0.0.42"
wait_line 'e2e: running 0.0.42' 120 "B did not start after the click"
wait_line 'e2e: (PASS|FAIL)' 180 "B's page did not finish"
grep 'e2e: ' "$log" | sed 's/^/  /'
grep -q 'e2e: PASS' "$log" || fail "the driver failed"
[[ $(readlink "$lib/current") == 0.0.42 ]] || fail "current does not name 0.0.42"
wait_line 'ota: removed the previous version 0.0.41' 30 "B did not remove A"
[[ ! -e $lib/0.0.41 ]] || fail "A is still installed after B started"
# B, started by A, closes itself once it has reported; its command line is
# its own program in the private installation.
if ! wait_for 300 sh -c "! pgrep -x -f '$lib/0.0.42/bin/gradewise' >/dev/null"; then
  b_pid=$(pgrep -x -f "$lib/0.0.42/bin/gradewise" | head -1)
  [[ -n $b_pid ]] && kill "$b_pid"
  fail "B did not close"
fi
echo "ok: Restart to update switched current to B, which started and removed A"

# 3. A program that never starts.
rm -rf "$lib"
sh "$work/unpacked/install.sh" >/dev/null || fail "installing A again failed"
publish_b "$secret_key" c
start_a never-starts
wait_line 'e2e: clicked Restart to update' 180 "A's page never offered C"
wait_for 300 sh -c "! kill -0 $host_pid 2>/dev/null" || fail "A did not end for the restart"
wait_for 300 grep -q '"handedOver": true' "$lib/.updates.json" || fail "A never handed over to C"
[[ $(readlink "$lib/current") == 0.0.41 ]] || fail "current names C, which never started"
start_a after-c
wait_line 'ota: version 0.0.42 did not finish starting; 0.0.41 runs on' 120 "A did not find that C failed"
wait_line 'ota: version 0.0.42 failed to start here before; it is not offered again' 180 "A did not refuse C"
wait_line 'ota: removed the previous version 0.0.42' 30 "A did not remove C"
kill "$host_pid"
wait "$host_pid" 2>/dev/null || true
grep -q 'Restart to update' "$log" && fail "A offered C again"
[[ $(readlink "$lib/current") == 0.0.41 && ! -e $lib/0.0.42 ]] || fail "C is still installed"
echo "ok: C, which never starts, gives way to A and is not offered again"
