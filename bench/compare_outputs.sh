#!/usr/bin/env bash
# Compares two builds of bmp332 on every BMP of a folder (the BMP Suite) and
# on the sample pictures, in every mode of the header: what each writes
# (the header, the declaration), prints (standard output and error, the
# file's path replaced by a placeholder) and exits with must be the same.
# Usage: bench/compare_outputs.sh OLD_PROGRAM NEW_PROGRAM [FOLDER...]
# Prints one line per difference, then "N cases, M differ"; exits 1 when
# any differs.
set -uo pipefail
old=$(realpath "$1"); new=$(realpath "$2"); shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
modes=(
  ""
  "--dither"
  "--no-prologue"
  "--align=16 --attribute=PROGMEM --include=avr/pgmspace.h"
  "--declaration=@/img.h --form=list"
  "--declaration=@/img.h --form=strings"
  "--declaration=@/img.h"
  "--declaration=@/img.h --dither --no-prologue --align=8 '--attribute=__attribute__((used))' '--include="board.h"'"
)
cases=0; differ=0; written=0
run() {  # program side file mode
  local exe=$1 side=$2 file=$3 mode=$4 dir="$work/$2"
  rm -rf "$dir"; mkdir -p "$dir"
  local args; eval "args=(${mode//@/$dir})"
  (cd "$dir" && "$exe" "${args[@]}" "$file" "$dir/out.h" img >"$dir/stdout" 2>"$dir/stderr"; echo $? >"$dir/status")
  sed -i "s|$dir|DIR|g" "$dir/stdout" "$dir/stderr"
}
files=()
for folder in "$@"; do
  while IFS= read -r f; do files+=("$f"); done < <(find "$(realpath "$folder")" -name '*.bmp' | sort)
done
files+=("$root/samples/sunset.bmp" "$root/samples/panel-320x240.bmp")
for f in "${files[@]}"; do
  for mode in "${modes[@]}"; do
    cases=$((cases + 1))
    run "$old" old "$f" "$mode"; run "$new" new "$f" "$mode"
    [[ -s $work/new/out.h ]] && written=$((written + 1))
    if ! diff -r -q "$work/old" "$work/new" >/dev/null; then
      differ=$((differ + 1)); echo "differs: $f [$mode]"
      diff -r "$work/old" "$work/new" | head -5
    fi
  done
done
# A run that wrote nothing anywhere would compare equal too: count them.
echo "$cases cases, $differ differ, $written wrote a header"
[[ $differ -eq 0 ]]
