# The table of bench/run.sh, from lines "place-size case wall_ms user_ms system_ms peak_kib",
# "calls N", "instructions PASS N" and "run-instructions N".
$1 == "calls" { calls = $2; next }
$1 == "instructions" { per_line[$2] = $3; next }
$1 == "run-instructions" { run_instructions = $2; next }
{ wall[$1, $2] = $3; user[$1, $2] = $4; sys_ms[$1, $2] = $5; kib[$1, $2] = $6 }

function verdict(value, target) {
  return target == "" ? "" : "<= " target (value <= target + 0 ? "" : "  missed")
}

function ratio_row(what, pair, mine, theirs, unit, target) {
  printf "%-15s %-24s %10.2f %10.2f %-3s %6.2f  %s\n", what, pair, mine, theirs, unit,
         mine / theirs, verdict(mine / theirs, target)
}

function wall_row(at, other, target) {
  ratio_row(name[at], "tolverin / " other, wall[at, "tolverin"], wall[at, other], "ms", target)
}

function time_row(at, process) {
  printf "%-15s %-10s %10.2f %10.1f %10.1f %10d\n", name[at], process, wall[at, process],
         user[at, process], sys_ms[at, process], kib[at, process]
}

END {
  name["shm-small"] = "1.6 KB, tmpfs"; name["shm-large"] = "64 MiB, tmpfs"
  name["disk-small"] = "1.6 KB, disk"; name["disk-large"] = "64 MiB, disk"
  printf "%-15s %-24s %10s %10s %-3s %6s  %s\n", "file", "pair", "tolverin", "other", "", "ratio",
         "target"
  wall_row("shm-small", "floor", "")
  wall_row("shm-small", "sed-C", "0.90")
  wall_row("shm-small", "sed", "")
  wall_row("shm-small", "cp", "")
  wall_row("shm-large", "floor", "")
  wall_row("shm-large", "sed", "0.80")
  wall_row("shm-large", "sed-C", "")
  wall_row("shm-large", "cp", "5.0")
  wall_row("disk-small", "floor", "1.20")
  wall_row("disk-small", "sed", "")
  wall_row("disk-large", "floor", "")
  wall_row("disk-large", "sed", "")
  ratio_row("peak memory", "64 MiB / 1.6 KB", kib["shm-large", "tolverin"],
            kib["shm-small", "tolverin"], "KiB", "1.10")
  if (calls != "")
    printf "%-15s %-24s %10d %10s %-3s %6s  %s\n", "1.6 KB", "system calls", calls, "", "", "",
           verdict(calls, "120")
  for (pass in per_line)
    printf "%-15s %-24s %10.0f %10s %-3s %6s  %s\n", "8 MiB", "instructions/line, " pass,
           per_line[pass], "", "", "", verdict(per_line[pass], "150")
  if (run_instructions != "")
    printf "%-15s %-24s %10d\n", "1.6 KB", "instructions, whole run", run_instructions
  printf "\n%-15s %-10s %10s %10s %10s %10s\n", "file", "process", "wall ms", "user ms",
         "system ms", "peak KiB"
  split("shm-small shm-large disk-small disk-large", places, " ")
  split("tolverin floor sed sed-C cp", processes, " ")
  for (p = 1; p <= 4; ++p)
    for (q = 1; q <= 5; ++q) time_row(places[p], processes[q])
}
