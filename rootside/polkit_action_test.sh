#!/bin/sh
# The namespaces and daemons of polkit_action_test, which starts it (as root,
# through the process module) and makes every assertion itself.
#
#   sh polkit_action_test.sh enter CGROUP SCRATCH SESSION OUT PROGRAM RUNS PASSWORDS
#
# enter   moves this process into the scratch cgroup CGROUP and starts the rest
#         in new cgroup, mount, PID and network namespaces: when the test ends,
#         or this process is killed, the namespaces and all in them go.
# inside  (PID 1 there) mounts private /run, /tmp and /var/log, the test's
#         users (SCRATCH/etc) and polkit rules (SCRATCH/rules), and the
#         installed actions (SCRATCH/prefix) over the system's; starts a
#         system bus and polkitd; writes the session state that polkitd reads
#         for uid 1000 (SESSION: active, inactive, remote or none), then has
#         polkit_action_test.exp type the PASSWORDS (comma-separated) at the
#         agent's prompts while the user runs:
# user    (uid 1000) registers pkttyagent for its own shell, which is what
#         polkit asks about for pkexec's caller, then runs `pkexec PROGRAM`
#         RUNS times, writing each run's exit status to OUT/N.status and its
#         standard error to OUT/N.err.
#
# Nothing here decides whether the test passed; daemons' logs go to OUT.
set -eu

# Polls until the command succeeds: up to a minute, so a loaded machine only
# makes it slower.
wait_for() {
  what=$1
  shift
  tries=600
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -eq 0 ]; then
      echo "polkit_action_test.sh: $what did not come up within a minute" >&2
      exit 3
    fi
    sleep 0.1
  done
}

polkit_is_on_bus() {
  gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.PolicyKit1 | grep -q true
}

# The files libsystemd reads for sd_pid_get_session and its companions: a
# session c1 of uid 1000, on a seat (local) or from another host (remote).
write_session() {
  active=1 state=active seat='SEAT=seat0' remote=0
  case $1 in
    active) ;;
    inactive) active=0 state=online ;;
    remote) seat='REMOTE_HOST=192.0.2.7' remote=1 ;;
  esac
  mkdir -p /run/systemd/sessions /run/systemd/users
  printf 'UID=1000\nUSER=tester\nACTIVE=%s\nSTATE=%s\n%s\nREMOTE=%s\nTYPE=tty\nCLASS=user\n' \
    "$active" "$state" "$seat" "$remote" >/run/systemd/sessions/c1
  printf 'NAME=tester\nSTATE=%s\nSESSIONS=c1\n' "$state" >/run/systemd/users/1000
}

mode=$1
shift
case $mode in
  enter)
    cgroup=$1
    shift
    echo $$ >"$cgroup/cgroup.procs"
    exec unshare --kill-child --cgroup --mount --pid --net --fork --mount-proc --propagation private \
      sh "$0" inside "$cgroup" "$@"
    ;;

  inside)
    cgroup=$1 scratch=$2 session=$3 out=$4 program=$5 runs=$6 passwords=$7
    mount -t tmpfs -o mode=755 tmpfs /run
    mount -t tmpfs -o mode=1777 tmpfs /tmp
    mount -t tmpfs -o mode=755 tmpfs /var/log
    mkdir /run/dbus
    for file in passwd group shadow; do mount --bind "$scratch/etc/$file" "/etc/$file"; done
    mount --bind "$scratch/rules" /usr/share/polkit-1/rules.d
    if [ -d /etc/polkit-1/rules.d ]; then mount --bind "$scratch/no-rules" /etc/polkit-1/rules.d; fi
    mount -t overlay overlay -o "lowerdir=$scratch/prefix/share/polkit-1/actions:/usr/share/polkit-1/actions" \
      /usr/share/polkit-1/actions

    dbus-daemon --system --nofork --nopidfile --nosyslog >"$out/dbus.log" 2>&1 &
    wait_for "the system bus" test -S /run/dbus/system_bus_socket
    G_MESSAGES_DEBUG=all /usr/lib/polkit-1/polkitd >"$out/polkitd.log" 2>&1 &
    wait_for polkitd polkit_is_on_bus

    # Without a session the user's processes stay in the namespace's root
    # cgroup, which names none.
    scope=$cgroup
    if [ "$session" != none ]; then
      scope=$cgroup/user.slice/user-1000.slice/session-c1.scope
      mkdir -p "$scope"
      write_session "$session"
    fi
    # The terminal's whole side runs in the session's cgroup, as a login would
    # have put it; pkexec's caller, the user's shell, is what polkit looks at.
    status=0
    sh -c 'echo $$ >"$1/cgroup.procs"; shift; exec "$@"' enter-session "$scope" \
      expect -f "$scratch/polkit_action_test.exp" "$out/prompts" "$passwords" \
      setpriv --reuid=1000 --regid=1000 --init-groups \
      env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME=/tmp LC_ALL=C \
      sh "$scratch/polkit_action_test.sh" user "$program" "$runs" "$out" || status=$?
    exit "$status"
    ;;

  user)
    program=$1 runs=$2 out=$3
    agent_ready=/tmp/agent-ready.$$
    mkfifo "$agent_ready"
    # pkttyagent closes its notification descriptor once it is registered.
    pkttyagent --process $$ --notify-fd 3 3>"$agent_ready" &
    agent=$!
    cat "$agent_ready"
    run=1
    while [ "$run" -le "$runs" ]; do
      status=0
      pkexec "$program" 2>"$out/$run.err" || status=$?
      echo "$status" >"$out/$run.status"
      run=$((run + 1))
    done
    # The agent holds the terminal open, and the terminal's end is how
    # polkit_action_test.exp knows that the runs are over.
    kill "$agent" 2>/dev/null || true
    ;;

  *)
    echo "polkit_action_test.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
