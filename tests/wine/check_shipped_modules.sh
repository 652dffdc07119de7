#!/usr/bin/env bash
# What a real simulator needs of every shipped module: a PE32 i386 DLL, the
# two exports by name and nothing else, the right DLL name in the export
# directory, imports only from system DLLs, and no formatter imported from
# msvcrt.dll (the readouts use the standard printf linked into the module).
#   check_shipped_modules.sh MODULE=DLL_NAME...   (the DLL names of the module list's rows)
set -euo pipefail
dist=${KESTRIN_WINDOWS_DIST:-${KESTRIN_DEFAULT_WINDOWS_DIST:?}}
objdump=i686-w64-mingw32-objdump
failed=0
fail() { echo "$1: $2"; failed=1; }

for module in "$@"; do
  name=${module%%=*}
  expected=${module#*=}
  file="$dist/gauges/$name.gau"
  [ -f "$file" ] || { fail "$name" "missing $file"; continue; }
  dump=$($objdump -p "$file")
  $objdump -f "$file" | grep -q 'file format pei-i386' || fail "$name" "not a PE32 i386 file"
  grep -A12 '^Characteristics' <<<"$dump" | grep -qx '\s*DLL' || fail "$name" "not a DLL"
  exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | grep -E '^\s*\[ *[0-9]+\] ' | awk '{print $NF}' | sort | tr '\n' ' ')
  [ "$exports" = "ImportTable Linkage " ] || fail "$name" "exports '$exports', not exactly ImportTable and Linkage"
  dllname=$(grep -E '^Name\s' <<<"$dump" | awk '{print $NF}')
  [ "$dllname" = "$expected" ] || fail "$name" "export directory names '$dllname', not $expected"
  dlls=$(grep 'DLL Name:' <<<"$dump" | awk '{print toupper($3)}' | sort | tr '\n' ' ')
  for dll in $dlls; do
    case $dll in KERNEL32.DLL | MSVCRT.DLL | WINMM.DLL) ;; *) fail "$name" "imports $dll" ;; esac
  done
  msvcrt=$(sed -n '/DLL Name: msvcrt.dll/,/DLL Name:\|^$/p' <<<"$dump" | awk 'NF>=3 {print $3}')
  if grep -qi 'printf' <<<"$msvcrt"; then
    fail "$name" "imports a formatter from msvcrt.dll: $(grep -i 'printf' <<<"$msvcrt" | tr '\n' ' ')"
  fi
  case $name in
  *_switch) grep -q 'PlaySoundA' <<<"$(sed -n '/DLL Name: WINMM/,/^$/p' <<<"$dump")" || fail "$name" "does not import PlaySoundA from WINMM" ;;
  esac
  [ $failed = 0 ] && echo "$name: ok ($(stat -c %s "$file") bytes)"
done
exit $failed
