#!/usr/bin/env bash
# Our list reader against Windows' own INI reader (Wine's), on every list in
# tests/fixtures/lists: ini_diff.exe reads each list both ways and reports
# every read on which they differ.
#
#   ini_diff.sh MINGW_BUILD_DIR [OUT_DIR]
#
# Runs in the Wine environment it finds in its own environment (WINEPREFIX,
# DISPLAY ...), else in the running one of wine_env.sh. A list named
# NAME.cp932.ini is read with a Japanese locale (code page 932); the others
# with the environment's. NAME.queries, when present, adds reads. The output
# of each list goes to OUT_DIR/NAME.out (default MINGW_BUILD_DIR/ini_diff).
# Exit status: 0 all agree, 1 a disagreement, 2 the test cannot run.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lists=$here/../fixtures/lists

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 MINGW_BUILD_DIR [OUT_DIR]" >&2
  exit 2
fi
exe=$1/ini_diff.exe
out_dir=${2:-$1/ini_diff}
if [[ ! -f $exe ]]; then
  echo "ini_diff.sh: no $exe; build the mingw-x86 preset first" >&2
  exit 2
fi
if [[ -z ${WINEPREFIX:-} ]]; then
  # shellcheck source=wine_env.sh
  . "$here/wine_env.sh" || exit 2
fi
export WINEDEBUG=${WINEDEBUG:--all}
mkdir -p "$out_dir" || exit 2

# Z: is the root of the Unix file system in every Wine prefix.
windows_path() {
  local path
  path=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  printf 'Z:%s' "${path//\//\\}"
}

status=0
count=0
for list in "$lists"/*.ini; do
  name=$(basename "$list" .ini)
  args=("$(windows_path "$list")")
  [[ -f $lists/$name.queries ]] && args+=("$(windows_path "$lists/$name.queries")")
  locale=${LC_ALL:-C.UTF-8}
  [[ $name == *.cp932 ]] && locale=ja_JP.UTF-8
  out=$out_dir/$name.out
  # Never a pipe: wine's helper processes would hold it open.
  LC_ALL=$locale wine "$exe" "${args[@]}" >"$out" 2>&1 </dev/null
  rc=$?
  count=$((count + 1))
  if [[ $rc -eq 0 ]]; then
    echo "ok    $name: $(tail -n 1 "$out")"
  else
    echo "FAIL  $name (exit $rc), see $out:"
    grep -m 20 -e DIFFERENT -e ini_diff: "$out"
    tail -n 1 "$out"
    [[ $rc -eq 1 && $status -ne 2 ]] && status=1
    [[ $rc -ne 1 ]] && status=2
  fi
done
if [[ $count -eq 0 ]]; then
  echo "ini_diff.sh: no lists in $lists" >&2
  exit 2
fi
exit $status
