# A one-node Slurm cluster in a private folder, for tests. Source this file, then:
#   slurm_start FOLDER   start munged, slurmctld and slurmd with everything inside FOLDER and wait
#                        until the node takes jobs; exports SLURM_CONF. Returns 1 (after printing
#                        the daemons' logs) when the cluster does not come up.
#   slurm_stop           stop the three daemons by the process ids they wrote, then wait for them.
# Needs root (the daemons run as root), munge and slurm-wlm. Ports are picked free at random, so
# two clusters can run side by side.

slurm_pids=()

slurm_free_port() {
    local port
    for _ in $(seq 50); do
        port=$((20000 + RANDOM % 20000))
        if ! ss -Htln "sport = :$port" | grep -q .; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

slurm_logs() {
    local log
    for log in "$slurm_dir"/munged.log "$slurm_dir"/slurmctld.log "$slurm_dir"/slurmd.log; do
        echo "----- $log" >&2
        [[ -f $log ]] && tail -n 40 "$log" >&2
    done
}

# Reads a daemon's pid file (waiting a little for it) and remembers the id for slurm_stop.
slurm_remember() {
    local pidfile=$1 name=$2
    for _ in $(seq 100); do
        if [[ -s $pidfile ]]; then
            slurm_pids+=("$(cat "$pidfile")")
            return 0
        fi
        sleep 0.1
    done
    echo "local-slurm: $name wrote no pid file ($pidfile)" >&2
    return 1
}

slurm_start() {
    slurm_dir=$1
    local host ctld_port node_port
    if (($(id -u) != 0)); then
        echo "local-slurm: the Slurm and munge daemons need root; run this test as root" >&2
        return 1
    fi
    host=$(hostname -s)
    ctld_port=$(slurm_free_port) && node_port=$(slurm_free_port) || {
        echo "local-slurm: no free port" >&2
        return 1
    }
    mkdir -p "$slurm_dir"/munge "$slurm_dir"/state "$slurm_dir"/spool
    chmod 700 "$slurm_dir" "$slurm_dir"/munge
    head -c 1024 /dev/urandom >"$slurm_dir"/munge/key
    chmod 400 "$slurm_dir"/munge/key

    munged --force --key-file="$slurm_dir"/munge/key --socket="$slurm_dir"/munge/socket \
        --pid-file="$slurm_dir"/munged.pid --log-file="$slurm_dir"/munged.log \
        --seed-file="$slurm_dir"/munge/seed || { slurm_logs; return 1; }
    slurm_remember "$slurm_dir"/munged.pid munged || { slurm_logs; return 1; }

    cat >"$slurm_dir"/slurm.conf <<CONF
ClusterName=orlimartest
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$slurm_dir/munge/socket
CredType=cred/munge
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
StateSaveLocation=$slurm_dir/state
SlurmdSpoolDir=$slurm_dir/spool
SlurmctldPidFile=$slurm_dir/slurmctld.pid
SlurmdPidFile=$slurm_dir/slurmd.pid
SlurmctldLogFile=$slurm_dir/slurmctld.log
SlurmdLogFile=$slurm_dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
SwitchType=switch/none
KillWait=5
NodeName=$host CPUs=2 State=UNKNOWN
PartitionName=local Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF=$slurm_dir/slurm.conf

    slurmctld -f "$SLURM_CONF" || { slurm_logs; return 1; }
    slurm_remember "$slurm_dir"/slurmctld.pid slurmctld || { slurm_logs; return 1; }
    slurmd -f "$SLURM_CONF" || { slurm_logs; return 1; }
    slurm_remember "$slurm_dir"/slurmd.pid slurmd || { slurm_logs; return 1; }

    local state
    for _ in $(seq 300); do
        state=$(sinfo -h -N -o %t 2>/dev/null || true)
        if [[ $state == idle ]]; then
            return 0
        fi
        sleep 0.2
    done
    echo "local-slurm: the node did not become idle (state '$state')" >&2
    slurm_logs
    return 1
}

slurm_stop() {
    local pid
    # slurmd first: it runs the jobs' processes; munged last, the others talk to it.
    for ((i = ${#slurm_pids[@]} - 1; i >= 0; --i)); do
        pid=${slurm_pids[i]}
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    done
    slurm_pids=()
}
