#!/usr/bin/env bash
# The Windows build's check of the modules' load addresses
# (cmake/check_image_bases.cmake), on small files that hold only what it
# reads of a PE header: the address the module was linked at and its image's
# size. Each case is a set of modules (name, address its row gives, address
# it was linked at, size) and what the check must say.
#   image_bases_check.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 32-bit number as the four bytes a PE file holds it in.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }

# A file of a PE header's first 160 bytes: the DOS header pointing at the PE
# signature (0x40), the file header, and an optional header with its magic
# (PE32), image base and image size.
pe_header() { # file linked_at size
  {
    head -c 60 /dev/zero
    le32 64
    printf 'PE\0\0'
    head -c 20 /dev/zero
    printf '\x0b\x01'
    head -c 26 /dev/zero
    le32 "$2"
    head -c 24 /dev/zero
    le32 "$3"
    head -c 40 /dev/zero
  } >"$1"
}

failed=0
number=0
# case name | modules: name:row_base:linked_at:size ... | what the check says (a regular expression)
while IFS='|' read -r name modules expected; do
  [ -n "$name" ] || continue
  number=$((number + 1))
  dir=$work/$number
  mkdir -p "$dir"
  : >"$dir/rows.txt"
  for m in $modules; do
    IFS=: read -r module row linked size <<<"$m"
    if [ "$linked" = junk ]; then printf 'MZ not a module' >"$dir/$module.gau"; else pe_header "$dir/$module.gau" "$linked" "$size"; fi
    echo "$module $row $dir/$module.gau" >>"$dir/rows.txt"
  done
  said=$(cmake -DROWS="$dir/rows.txt" -DTABLE="$dir/table.txt" -P "$source_dir/cmake/check_image_bases.cmake" 2>&1 && cat "$dir/table.txt") || true
  said=$(tr -s ' \n' ' ' <<<"$said")
  if grep -Eq -- "$expected" <<<"$said"; then
    echo "$name: ok"
  else
    echo "$name: expected /$expected/, the check said: $said"
    failed=1
  fi
done <<'CASES'
apart, in the table lowest first|b:0x61100000:0x61100000:0x10c000 a:0x61000000:0x61000000:0x12000 c:0x61300000:0x61300000:0x20000|^module base size end a 0x61000000 0x00012000 0x61012000 b 0x61100000 0x0010c000 0x6120c000 c 0x61300000 0x00020000 0x61320000 $
one image running into the next|pfd:0x61100000:0x61100000:0x10c000 combi:0x61200000:0x61200000:0x20000|combi: its image at 0x61200000 overlaps pfd's, which runs up to 0x6120c000
a large image over two others|big:0x61000000:0x61000000:0x300000 b:0x61100000:0x61100000:0x12000 c:0x61200000:0x61200000:0x12000|b: its image at 0x61100000 overlaps big's.* c: its image at 0x61200000 overlaps big's, which runs up to 0x61300000
touching, not overlapping|a:0x61000000:0x61000000:0x100000 b:0x61100000:0x61100000:0x12000|^module base size end a 0x61000000
linked elsewhere than its row says|pfd:0x61100000:0x61000000:0x10c000|pfd: linked at 0x61000000, its row of modules.cmake says 0x61100000
not a module|pfd:0x61100000:junk:0|ends before its PE header does|is not a PE32 image
CASES
exit $failed
