#!/usr/bin/env bash
# Our list reader against Windows' own INI reader (Wine's), on every list in
# tests/fixtures/lists: ini_diff.exe reads each list both ways and reports
# every read on which they differ.
#
#   ini_diff.sh [--unicode] MINGW_BUILD_DIR [OUT_DIR]
#
# Runs in the Wine environment it finds in its own environment (WINEPREFIX,
# DISPLAY ...), else in the running one of wine_env.sh. A list named
# NAME.cp932.ini is read with a Japanese locale (code page 932); the others
# with the environment's. NAME.queries, when present, adds reads. The output
# of each list goes to OUT_DIR/NAME.out (default MINGW_BUILD_DIR/ini_diff).
# --unicode compares the Unicode flavours' reader (ini_diff_unicode.exe)
# with GetPrivateProfileStringW instead, on every list under code page 1252
# and again under 932, into OUT_DIR/NAME.unicode.CODEPAGE.out.
# Exit status: 0 all agree, 1 a disagreement, 2 the test cannot run.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lists=$here/../fixtures/lists

unicode=
if [[ ${1:-} == --unicode ]]; then
  unicode=_unicode
  shift
fi
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 [--unicode] MINGW_BUILD_DIR [OUT_DIR]" >&2
  exit 2
fi
exe=$1/ini_diff$unicode.exe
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

# The locales whose code page Wine takes: C.UTF-8 gives 1252.
declare -A locale_of=([1252]=C.UTF-8 [932]=ja_JP.UTF-8)

status=0
count=0
# diff NAME LOCALE OUT [CODE_PAGE]: one list read both ways; with
# CODE_PAGE, the run must have had it.
diff_list() {
  local name=$1 locale=$2 out=$3 code_page=${4:-} rc
  local args=("$(windows_path "$lists/$name.ini")")
  [[ -f $lists/$name.queries ]] && args+=("$(windows_path "$lists/$name.queries")")
  # Never a pipe: wine's helper processes would hold it open.
  LC_ALL=$locale wine "$exe" "${args[@]}" >"$out" 2>&1 </dev/null
  rc=$?
  if [[ $rc -le 1 && -n $code_page ]] &&
     ! tail -n 1 "$out" | grep -q "code page $code_page,"; then
    echo "FAIL  $name: $locale did not give code page $code_page"
    rc=2
  fi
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
}

for list in "$lists"/*.ini; do
  name=$(basename "$list" .ini)
  if [[ -n $unicode ]]; then
    for code_page in 1252 932; do
      diff_list "$name" "${locale_of[$code_page]}" \
        "$out_dir/$name.unicode.$code_page.out" "$code_page"
    done
  else
    locale=${LC_ALL:-C.UTF-8}
    [[ $name == *.cp932 ]] && locale=ja_JP.UTF-8
    diff_list "$name" "$locale" "$out_dir/$name.out"
  fi
done
if [[ $count -eq 0 ]]; then
  echo "ini_diff.sh: no lists in $lists" >&2
  exit 2
fi
exit $status
