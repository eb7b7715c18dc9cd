#!/bin/sh
# fuzz/preview_seeds.sh <bmp332> <bmp-seeds> <out>
# The preview fuzzer's seeds: each BMP seed as a plain header, and as a definition
# in each form followed by a form feed and its declaration.
conv=$1 bmps=$2 out=$3
for f in "$bmps"/*.bmp; do
  n=$(basename "$f" .bmp)
  "$conv" -q "$f" "$out/$n.h" img 2>/dev/null || continue
  for form in list strings auto; do
    "$conv" -q --form=$form --declaration="$out/d.tmp" "$f" "$out/c.tmp" img 2>/dev/null || continue
    { cat "$out/c.tmp"; printf '\f'; cat "$out/d.tmp"; } > "$out/$n-$form.c"
  done
done
rm -f "$out/c.tmp" "$out/d.tmp"
