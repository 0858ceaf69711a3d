# Sourced by the scripts that wait for something to show on a screen: every
# wait is bounded.

# Polls COMMAND every WITHIN_POLL seconds (default 0.05) until it succeeds, for
# at most SECONDS; fails once they have passed.
within() {  # within SECONDS COMMAND...
  local seconds=$1
  shift
  local deadline=$(( $(date +%s%N) + seconds * 1000000000 ))
  until "$@"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep "${WITHIN_POLL:-0.05}"
  done
}
