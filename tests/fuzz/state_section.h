// Read ahead of every source of the fuzzer's copy of the program: each variable that starts at
// zero goes into the section tolverin_state, so that the reset finds them all without a list.
#pragma clang section bss = "tolverin_state"
