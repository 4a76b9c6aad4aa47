#!/usr/bin/env bash
# The Wine environment of the end-to-end tests, for shell scripts.
#
#   tests/e2e/wine_env.sh setup|cleanup [STATE_DIR]   bring it up / stop it
#   . tests/e2e/wine_env.sh [STATE_DIR]               export WINEPREFIX,
#       DISPLAY, WINEDEBUG ... and QUORVEN_HTTP_PORT of the running one
#
# STATE_DIR defaults to $QUORVEN_E2E_STATE, then build/host/e2e. Send the
# output of every wine command to a file, never into a pipe.
quorven_e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
quorven_e2e_default=${QUORVEN_E2E_STATE:-$quorven_e2e_dir/../../build/host/e2e}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -euo pipefail
  case "${1:-}" in
    setup|cleanup)
      exec python3 "$quorven_e2e_dir/e2e.py" --state "${2:-$quorven_e2e_default}" "$1" ;;
    *)
      echo "usage: $0 setup|cleanup [STATE_DIR], or source it" >&2
      exit 2 ;;
  esac
fi

quorven_e2e_state=${1:-$quorven_e2e_default}
if [[ ! -f "$quorven_e2e_state/env.sh" || ! -f "$quorven_e2e_state/state.json" ]]; then
  echo "wine_env.sh: no running environment in $quorven_e2e_state" >&2
  return 1
fi
. "$quorven_e2e_state/env.sh"
