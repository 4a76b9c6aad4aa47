# Phases of a long script (scripts/test), sourced by it: each says what it
# runs before it starts, a failed one leaves out only the phases that need
# its work, and the script ends with one line that says whether every
# phase passed.
#
#   phase NAME [--after PHASE]... COMMAND [ARG...]
#       runs COMMAND (a program or a function of the script, which runs in
#       a subshell under set -e) unless a PHASE named by --after did not
#       pass; a failure is remembered, never fatal
#   phases_summary
#       prints the last line; returns 0 when every phase ran and passed,
#       1 otherwise
#
# The line is "SCRIPT: every phase passed: ..." or "SCRIPT: FAILED; ..."
# with the failed phases and their exit status, those left out and why,
# and those that passed, so that the end of a long log says where to look.

phases_script=${phases_script:-$(basename "$0")}
phases_passed=()
phases_failed=()
phases_left_out=()
phases_started=$SECONDS

# Whether the phase named $1 ran and passed.
phases_did_pass() {
  local name
  for name in "${phases_passed[@]}"; do
    [[ $name == "$1" ]] && return 0
  done
  return 1
}

phase() {
  local name=$1 needed=() missing=() status errexit=0 started=$SECONDS
  local name_needed
  shift
  while [[ ${1-} == --after ]]; do
    needed+=("$2")
    shift 2
  done
  for name_needed in "${needed[@]}"; do
    phases_did_pass "$name_needed" || missing+=("$name_needed")
  done
  if [[ ${#missing[@]} -gt 0 ]]; then
    phases_left_out+=("$name (needs $(phases_join "${missing[@]}"))")
    echo "== $phases_script: $name left out: $(phases_join "${missing[@]}") did not pass"
    return 0
  fi
  echo "== $phases_script: $name: $*"
  # Not in an `||`: bash would ignore set -e in the whole subshell then.
  [[ $- == *e* ]] && errexit=1
  set +e
  (set -e; "$@")
  status=$?
  [[ $errexit -eq 1 ]] && set -e
  if [[ $status -eq 0 ]]; then
    phases_passed+=("$name")
  else
    echo "== $phases_script: $name failed (exit $status, after $((SECONDS - started)) s)"
    phases_failed+=("$name (exit $status)")
  fi
  return 0
}

# Its arguments, separated by commas.
phases_join() {
  local joined="" item
  for item in "$@"; do
    joined+="${joined:+, }$item"
  done
  echo "$joined"
}

phases_summary() {
  local took=$((SECONDS - phases_started)) parts=()
  if [[ ${#phases_failed[@]} -eq 0 && ${#phases_left_out[@]} -eq 0 ]]; then
    echo "$phases_script: every phase passed: $(phases_join "${phases_passed[@]}") (${took} s)"
    return 0
  fi
  [[ ${#phases_failed[@]} -gt 0 ]] && parts+=("failed: $(phases_join "${phases_failed[@]}")")
  [[ ${#phases_left_out[@]} -gt 0 ]] && parts+=("left out: $(phases_join "${phases_left_out[@]}")")
  [[ ${#phases_passed[@]} -gt 0 ]] && parts+=("passed: $(phases_join "${phases_passed[@]}")")
  local line="$phases_script: FAILED" part
  for part in "${parts[@]}"; do
    line+="; $part"
  done
  echo "$line (${took} s)"
  return 1
}
