#!/usr/bin/env bash
# Runs varnok-mpi on a small simulated cluster on this machine: three network
# namespaces ("hosts" h1, h2 and h3, each with its own address) joined by a
# bridge in a fourth, with OpenMPI's TCP transport between them and shared
# memory off. mpirun starts in h1 and reaches the other hosts through an
# agent script that enters their namespace instead of logging in over ssh.
# It then runs the MPI tests across the hosts (the golden cases byte for
# byte among them), and cuts h3's link in the middle of a run: rank 0 must
# name the lost rank and write the best results so far, and the job must end
# with a failure within a bounded time. No traffic leaves the
# namespaces made here, and they are removed on exit.
#
# Needs root (to make namespaces), iproute2, util-linux's unshare, and the
# release build with varnok-mpi and its tests (scripts/mpi.sh builds them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)
tests=$root/build/release/varnok_mpi_tests
mpi=$root/build/release/varnok-mpi
[ -x "$tests" ] && [ -x "$mpi" ] || { echo "mpi-cluster: build varnok-mpi first (scripts/mpi.sh)" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "mpi-cluster: making network namespaces needs root" >&2; exit 1; }
# ip netns exec first makes / a slave mount, which it can only be when it is
# a mount point; in a chroot it is not, and no mount namespace can change
# that from inside (unshare's own propagation change fails the same way).
if ! mountpoint -q /; then
  echo "mpi-cluster: SKIPPED: / is not a mount point (a chroot?), so ip netns exec cannot enter a host;" \
    "bind-mount the chroot onto itself (mount --rbind DIR DIR) before entering it to run the cluster tests"
  exit 0
fi
[ -e /proc/self/ns/net ] || { echo "mpi-cluster: network namespaces need /proc (mount -t proc proc /proc)" >&2; exit 1; }

# Unique per run, so that two runs on one machine do not meet.
tag=vk$$
switch=$tag-sw
hosts=(h1 h2 h3)
subnet=10.77.0
work=$(mktemp -d)

cleanup() {
  for h in "${hosts[@]}" sw; do
    local ns=$tag-$h
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -KILL 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
    rm -rf "/etc/netns/$ns"
  done
  rmdir /etc/netns 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$switch"
ip -n "$switch" link add br0 type bridge
ip -n "$switch" link set br0 up
i=0
for h in "${hosts[@]}"; do
  i=$((i + 1))
  ns=$tag-$h
  ip netns add "$ns"
  ip -n "$switch" link add "$h" type veth peer name eth0 netns "$ns"
  ip -n "$switch" link set "$h" master br0 up
  ip -n "$ns" addr add "$subnet.$i/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" link set lo up
  # TCP gives up on a dead peer after about 8 s instead of Linux's 15 min:
  # mpirun waits that long for a lost host's daemon before the job ends.
  ip netns exec "$ns" sh -c "echo 4 >/proc/sys/net/ipv4/tcp_retries2"
done
# Each host resolves the others' names (ip netns exec mounts these over
# /etc/hosts inside the namespace).
{
  echo "127.0.0.1 localhost"
  i=0
  for h in "${hosts[@]}"; do i=$((i + 1)); echo "$subnet.$i $h"; done
} >"$work/hosts"
for h in "${hosts[@]}"; do
  mkdir -p "/etc/netns/$tag-$h"
  cp "$work/hosts" "/etc/netns/$tag-$h/hosts"
done

# The remote agent: mpirun calls it as "agent HOST COMMAND..." as it would
# call ssh, so the words are joined and run by a shell, in HOST's namespace
# and under HOST's name.
cat >"$work/agent" <<EOF
#!/bin/sh
host=\$1
shift
exec ip netns exec "$tag-\$host" unshare --uts sh -c 'hostname "\$0"; exec sh -c "\$*"' "\$host" "\$@"
EOF
printf '%s slots=2\n' "${hosts[@]}" >"$work/hostfile"
# mpirun as the tests call it, started on h1 with the cluster's settings:
# ranks spread over the hosts one by one, TCP only, on the cluster's subnet.
cat >"$work/mpirun" <<EOF
#!/bin/sh
exec ip netns exec "$tag-h1" unshare --uts sh -c 'hostname h1; exec mpirun "\$@"' mpirun \\
  --hostfile "$work/hostfile" --map-by node --mca plm_rsh_agent "$work/agent" --mca plm_rsh_no_tree_spawn 1 \\
  --mca pml ob1 --mca btl tcp,self --mca btl_tcp_if_include $subnet.0/24 --mca oob_tcp_if_include $subnet.0/24 "\$@"
EOF
chmod +x "$work/agent" "$work/mpirun"

export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
echo "mpi-cluster: the MPI tests with ranks on hosts h1, h2 and h3"
# First, that the ranks really are spread over the three hosts.
placed=$(timeout 60 "$work/mpirun" --allow-run-as-root -q -np 3 sh -c 'echo "$OMPI_COMM_WORLD_RANK $(hostname)"' | sort)
if [ "$placed" != "$(printf '0 h1\n1 h2\n2 h3')" ]; then
  echo "mpi-cluster: FAILED: ranks 0, 1 and 2 should run on h1, h2 and h3, got: $placed" >&2
  exit 1
fi
VARNOK_TEST_MPIRUN=$work/mpirun "$tests"

echo "mpi-cluster: h3's link cut in the middle of a run"
run=$work/lost
mkdir "$run"
cp tests/golden/hub.txt "$run/net.txt"
printf '0\n100000000\n0.8\n0.2\n20\n1\n' >"$run/par.txt"
started=$(date +%s)
(cd "$run" && timeout 120 "$work/mpirun" --allow-run-as-root -q -np 3 "$mpi" --rank-timeout 3 \
  --discard-output net.txt par.txt >out.log 2>err.log && echo 0 >status || echo $? >status) &
# Cut the link once rank 2 has been running on h3 for a second.
for _ in $(seq 100); do
  ip netns pids "$tag-h3" | xargs -r -I{} cat /proc/{}/comm 2>/dev/null | grep -qx varnok-mpi && break
  sleep 0.1
done
sleep 1
ip -n "$switch" link set h3 down
wait
took=$(($(date +%s) - started))
status=$(cat "$run/status")
echo "mpi-cluster: status $status after ${took} s; standard error:"
sed 's/^/  /' "$run/err.log"
expected="varnok-mpi: rank 2 has sent no answer for "
if [ "$status" = 0 ] || [ "$status" = 124 ] || ! grep -qF "$expected" "$run/err.log" || [ "$took" -gt 60 ]; then
  echo "mpi-cluster: FAILED: expected a non-zero status (not the 120 s timeout) within 60 s and \"$expected...\"" >&2
  exit 1
fi
# The best of the last finished generation is not lost with the host.
if ! grep -qF "wrote the best of generation " "$run/err.log" ||
  ! grep -qF "each of the size of clusters is as followed(Node):" "$run/net.txt_VARNOK_result.txt" ||
  [ ! -s "$run/net.txt_community.txt" ]; then
  echo "mpi-cluster: FAILED: the results of the lost run were not written" >&2
  exit 1
fi
echo "mpi-cluster: passed"
