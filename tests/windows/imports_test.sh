#!/usr/bin/env bash
# The import table of tolverin.exe (objdump -p) holds exactly the functions of the list kept in
# the repository, each from KERNEL32 or USER32 and each there since Windows 95; the code is for
# a 386, and the program a GUI one.
set -euo pipefail
exe=$1 list=$2 objdump=$3
[ -x "$objdump" ] || { echo "skipped: $objdump missing (binutils-mingw-w64-i686)"; exit 77; }
imported=$("$objdump" -p "$exe" |
  awk '/DLL Name:/ { dll = toupper($3) } /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print dll, $3 }' | sort)
listed=$(grep -v '^#' "$list" | awk 'NF { print toupper($1), $2 }' | sort)
status=0
if [ "$imported" != "$listed" ]; then
  echo "the import table and $list differ (< imported, > listed):"
  diff <(echo "$imported") <(echo "$listed") || true
  status=1
fi
if awk '!/^#/ && NF && (toupper($1) != "KERNEL32.DLL" && toupper($1) != "USER32.DLL")' "$list" | grep -q .; then
  echo "a DLL other than KERNEL32 and USER32 is listed"; status=1
fi
if awk '!/^#/ && NF && $0 !~ / Windows 95$/' "$list" | grep -q .; then
  echo "a function is listed that Windows 95 does not export:"
  awk '!/^#/ && NF && $0 !~ / Windows 95$/' "$list"
  status=1
fi
# Any 386 runs it: no instruction from the 486 on (bswap, cmpxchg, cpuid, cmov, fcomi) nor SSE,
# which libgcc or a changed compiler default could bring in.
later=$("$objdump" -d "$exe" | grep -E $'\t(cmov[a-z]+|f[u]?comip?|sysenter|bswap|cmpxchg[a-z0-9]*|xadd|rdtsc|cpuid) |%xmm' || true)
[ -z "$later" ] || { echo "instructions a 386 does not have:"; echo "$later" | head; status=1; }
"$objdump" -p "$exe" | grep "Subsystem.*(Windows GUI)" >/dev/null || { echo "not a GUI program"; status=1; }
[ $status -eq 0 ] && echo "$(echo "$imported" | wc -l) imports, all listed, all from Windows 95"
exit $status
