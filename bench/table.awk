# The tables of bench/run.sh, from lines "place-size case wall_ms user_ms system_ms peak_kib"
# (place shm, disk or image), "calls N", "instructions PASS N" and "run-instructions N".
$1 == "calls" { calls = $2; next }
$1 == "instructions" { per_line[$2] = $3; next }
$1 == "run-instructions" { run_instructions = $2; next }
{ wall[$1, $2] = $3; user[$1, $2] = $4; sys_ms[$1, $2] = $5; kib[$1, $2] = $6 }

function verdict(value, target) {
  return target == "" ? "" : (value <= target + 0 ? "met" : "missed")
}

# A row of the first table: what is measured, the figure, the target and whether it is met.
function goal_row(what, figure, wanted, met) {
  printf "%-54s %-16s %-14s %s\n", what, figure, wanted, met
}

function ratio_row(what, pair, mine, theirs, unit) {
  printf "%-15s %-26s %10.2f %10.2f %-3s %6.2f\n", what, pair, mine, theirs, unit, mine / theirs
}

function wall_row(at, process, other) {
  ratio_row(name[at], process " / " other, wall[at, process], wall[at, other], "ms")
}

function time_row(at, process) {
  if ((at, process) in wall)
    printf "%-15s %-10s %10.2f %10.1f %10.1f %10d\n", name[at], process, wall[at, process],
           user[at, process], sys_ms[at, process], kib[at, process]
}

function goal_ratio(what, at, other, target, r) {
  r = wall[at, "tolverin"] / wall[at, other]
  goal_row(what, sprintf("%.2f", r), "<= " target, verdict(r, target))
}

END {
  name["shm-small"] = "1.6 KB, tmpfs"; name["shm-large"] = "64 MiB, tmpfs"
  name["disk-small"] = "1.6 KB, disk"; name["disk-large"] = "64 MiB, disk"
  name["image-small"] = "1.6 KB, image"; name["image-large"] = "64 MiB, image"
  goal_row("measure", "now", "wanted", "")
  goal_ratio("1.6 KB on tmpfs, wall / LC_ALL=C sed -i", "shm-small", "sed-C", "0.85")
  goal_ratio("64 MiB on tmpfs, wall / sed -i", "shm-large", "sed", "0.90")
  goal_ratio("64 MiB on tmpfs, wall / the four passes' I/O floor", "shm-large", "floor", "1.4")
  if ("scan" in per_line) {
    worst = per_line["scan"]
    if (per_line["copy"] > worst) worst = per_line["copy"]
    if (per_line["back"] > worst) worst = per_line["back"]
    goal_row("instructions a line a pass (scan, copy, copy back)",
             sprintf("%.0f, %.0f, %.0f", per_line["scan"], per_line["copy"], per_line["back"]),
             "<= 150 each", verdict(worst, 150))
  }
  if (("image-small", "qcow2") in wall) {
    d = wall["image-small", "qcow2"] - wall["image-small", "raw"]
    goal_row("qcow2 image, 1.6 KB boot file, wall - raw image's wall", sprintf("%+.1f ms", d),
             "<= +12 ms", verdict(d, 12))
    r = wall["image-large", "qcow2"] / wall["image-large", "raw"]
    goal_row("qcow2 image, 64 MiB boot file, wall / raw image's wall", sprintf("%.2f", r),
             "<= 1.5", verdict(r, 1.5))
  }
  if (calls != "") goal_row("system calls of a 1.6 KB run", calls, "<= 120", verdict(calls, 120))
  r = kib["shm-large", "tolverin"] / kib["shm-small", "tolverin"]
  goal_row("peak memory, 64 MiB / 1.6 KB", sprintf("%.2f", r), "<= 1.10", verdict(r, 1.10))

  printf "\n%-15s %-26s %10s %10s %-3s %6s\n", "file", "pair", "tolverin", "other", "", "ratio"
  wall_row("shm-small", "tolverin", "floor")
  wall_row("shm-small", "tolverin", "sed")
  wall_row("shm-small", "tolverin", "cp")
  wall_row("shm-large", "tolverin", "sed-C")
  wall_row("shm-large", "tolverin", "cp")
  wall_row("disk-small", "tolverin", "floor")
  wall_row("disk-small", "tolverin", "sed")
  wall_row("disk-large", "tolverin", "floor")
  wall_row("disk-large", "tolverin", "sed")
  if (("image-large", "raw") in wall) {
    wall_row("image-small", "qcow2", "raw")
    wall_row("image-large", "raw", "directory")
    wall_row("image-large", "raw", "mtools")
    wall_row("image-large", "qcow2", "mtools")
  }
  ratio_row("peak memory", "64 MiB / 1.6 KB", kib["shm-large", "tolverin"],
            kib["shm-small", "tolverin"], "KiB")
  if (run_instructions != "")
    printf "%-15s %-26s %10d\n", "1.6 KB", "instructions, whole run", run_instructions

  printf "\n%-15s %-10s %10s %10s %10s %10s\n", "file", "process", "wall ms", "user ms",
         "system ms", "peak KiB"
  split("shm-small shm-large disk-small disk-large image-small image-large", places, " ")
  split("tolverin floor sed sed-C cp raw qcow2 directory mtools", processes, " ")
  for (p = 1; p <= 6; ++p)
    for (q = 1; q <= 9; ++q) time_row(places[p], processes[q])
}
