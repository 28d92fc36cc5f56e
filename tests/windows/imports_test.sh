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
# Any 386 runs it: every instruction is one a 386 has, in any form, prefixed ones too (f3 0f bc
# is tzcnt, not "rep bsf"; 0f 1f a long nop, which came with the Pentium Pro), and no x87. A rep
# prefix goes before a string instruction only. The list is of the 386's integer instructions as
# objdump names them; the ff bytes of the constructor list read as "(bad)".
three_86='aaa|aad|aam|aas|adc|add|and|arpl|bound|bsf|bsr|bt|btc|btr|bts|call|lcall|cbtw|cwtl|cltd|cwtd'
three_86+='|clc|cld|cli|clts|cmc|cmp|cmps|daa|das|dec|div|enter|hlt|idiv|imul|in|inc|ins|int|int3'
three_86+='|into|iret|jmp|ljmp|j(n?[abceglopsz]|n?[abgl]e|p[eo]|e?cxz)|lahf|lar|lds|lea|leave|les'
three_86+='|lfs|lgs|lss|lods|loop|loopn?[ez]|lsl|mov|movs|movs[bw][wl]|movz[bw][wl]|mul|neg|not|or'
three_86+='|out|outs|pop|popa|popf|push|pusha|pushf|rcl|rcr|ret|lret|rol|ror|sahf|sal|sar|sbb|scas'
three_86+='|set(n?[abceglopsz]|n?[abgl]e|p[eo])|shl|shld|shr|shrd|stc|std|sti|stos|sub|test|wait'
three_86+='|xchg|xlat|xor|lock'
later=$("$objdump" -d --no-show-raw-insn "$exe" | awk -v known="^($three_86)[bwl]?\$" '
  /^ *[0-9a-f]+:\t/ {
    n = split($0, part, "\t"); insn = part[n]; split(insn, word, " ")
    op = word[1]
    if (op == "(bad)" || (op == "nop" && word[2] == "")) next
    if (op ~ /^rep/) {
      if (word[2] ~ /^(movs|stos|lods|cmps|scas|ins|outs)[bwl]?$/) next
      print; next
    }
    if (op ~ /^(cs|ds|es|fs|gs|ss|data16|addr16)$/) op = word[2]
    if (op !~ known) print
  }')
[ -z "$later" ] || { echo "instructions a 386 does not have:"; echo "$later" | head; status=1; }
# Shipped stripped: no symbol table, the header saying so.
symbols=$("$objdump" -t "$exe") header=$("$objdump" -p "$exe")
[[ "$symbols" != *$'\n['* ]] || { echo "the executable carries a symbol table"; status=1; }
[[ "$header" == *"symbols stripped"* ]] || { echo "not marked as stripped"; status=1; }
[[ "$header" == *"(Windows GUI)"* ]] || { echo "not a GUI program"; status=1; }
[ $status -eq 0 ] && echo "$(echo "$imported" | wc -l) imports, all listed, all from Windows 95"
exit $status
