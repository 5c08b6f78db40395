#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, for the tests of the cluster path.
#
#   scripts/slurm-cluster.sh start DIR   configure and start munged, slurmctld and slurmd
#                                        with state, spool, logs and PIDs under DIR; waits
#                                        (bounded) until the node is idle
#   scripts/slurm-cluster.sh stop DIR    stop the daemons started with DIR, by their PIDs
#
# Needs root and Debian's slurm-wlm and munge (scripts/install-deps.sh installs them).
# The configuration is written to /etc/slurm/slurm.conf, where the client commands look
# for it; an existing one is kept aside as slurm.conf.before-tavrin and put back by stop.
set -euo pipefail

action=${1:?usage: slurm-cluster.sh start|stop DIR}
dir=${2:?usage: slurm-cluster.sh start|stop DIR}
conf=/etc/slurm/slurm.conf

stop_pid() {
  local file=$1
  [ -f "$file" ] || return 0
  local pid
  pid=$(cat "$file")
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$file"
}

if [ "$action" = stop ]; then
  stop_pid "$dir/slurmd.pid"
  stop_pid "$dir/slurmctld.pid"
  stop_pid "$dir/munged.pid"
  if [ -f "$conf.before-tavrin" ]; then
    mv -f "$conf.before-tavrin" "$conf"
  elif grep -qs '^# tavrin test cluster' "$conf"; then
    rm -f "$conf"
  fi
  exit 0
fi
[ "$action" = start ] || { echo "usage: slurm-cluster.sh start|stop DIR" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "slurm-cluster.sh: needs root" >&2; exit 2; }

mkdir -p "$dir"/{state,spool,munge}
dir=$(cd "$dir" && pwd)
node=$(hostname -s)

# munge: a key of our own, owned by the munge user, and a socket in DIR.
install -d -o munge -g munge -m 700 /etc/munge /var/lib/munge /var/log/munge
install -d -o munge -g munge -m 755 /run/munge
if [ ! -s /etc/munge/munge.key ]; then
  dd if=/dev/urandom bs=1 count=1024 of=/etc/munge/munge.key status=none
fi
chown munge:munge /etc/munge/munge.key
chmod 400 /etc/munge/munge.key
chown munge:munge "$dir/munge"
if ! pgrep -x munged >/dev/null; then
  su -s /bin/sh munge -c "/usr/sbin/munged --pid-file=$dir/munge/munged.pid"
  for _ in $(seq 50); do [ -s "$dir/munge/munged.pid" ] && break; sleep 0.1; done
  cp "$dir/munge/munged.pid" "$dir/munged.pid"
fi

mkdir -p /etc/slurm
if [ -f "$conf" ] && [ ! -f "$conf.before-tavrin" ] && ! grep -q '^# tavrin test cluster' "$conf"; then
  mv "$conf" "$conf.before-tavrin"
fi
cat >"$conf" <<EOF
# tavrin test cluster: one node, this machine (on loopback, so that no name lookup is needed)
ClusterName=tavrin
SlurmctldHost=$node(127.0.0.1)
SlurmUser=root
AuthType=auth/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ReturnToService=2
MpiDefault=none
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF

/usr/sbin/slurmctld -c
/usr/sbin/slurmd -c
# Bounded wait for the node to take jobs.
for _ in $(seq 120); do
  if sinfo -h -N -o '%T' 2>/dev/null | grep -qx 'idle'; then
    echo "slurm-cluster: node $node idle"
    exit 0
  fi
  sleep 0.5
done
echo "slurm-cluster: the node did not become idle; logs in $dir" >&2
sinfo -N >&2 || true
tail -5 "$dir/slurmctld.log" "$dir/slurmd.log" >&2 || true
exit 1
