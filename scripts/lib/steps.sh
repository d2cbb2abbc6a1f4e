# Sourced by .ci/run, scripts/lint and scripts/test: times the steps of a run.
#   lq73_step <name> <command...>
# runs the command (a program or a shell function) and prints
#   time: <name>  <wall> s wall  <cpu> s CPU (<user> user + <sys> sys)
# on stderr (where a step's own output sent to /dev/null does not take it)
# after it, with the command's exit status as its own (under set -e a
# failing step ends the caller, as the command alone would). CPU time is that of
# the processes the step waited for (what a two-core machine has to fit
# into its wall time); servers the step leaves running are not counted.

# Sets _lq73_cpu to the user and system seconds of the shell's finished
# children. Run in this shell itself: a subshell's counts start at zero.
_lq73_child_cpu() {
  local f
  f=$(mktemp)
  times >"$f"
  # line 2: "0m12.345s 0m1.230s"
  _lq73_cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); print u[1] * 60 + u[2], s[1] * 60 + s[2] }' "$f")
  rm -f "$f"
}

lq73_step() {
  local name=$1 rc=0 t0 t1 u0 s0 u1 s1
  shift
  _lq73_child_cpu
  read -r u0 s0 <<<"$_lq73_cpu"
  t0=$(date +%s.%N)
  # Not "|| rc=$?": that would switch off set -e inside a shell function.
  "$@"
  rc=$?
  t1=$(date +%s.%N)
  _lq73_child_cpu
  read -r u1 s1 <<<"$_lq73_cpu"
  awk -v n="$name" -v t="$(echo "$t1 - $t0" | bc)" -v u="$(echo "$u1 - $u0" | bc)" \
      -v s="$(echo "$s1 - $s0" | bc)" \
      'BEGIN { printf "time: %-34s %7.1f s wall %7.1f s CPU (%.1f user + %.1f sys)\n", n, t, u + s, u, s }' >&2
  return $rc
}
