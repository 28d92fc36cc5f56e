# The table of bench/run.sh, from lines "size case wall_ms user_ms system_ms peak_kib".
{ wall[$1, $2] = $3; user[$1, $2] = $4; sys_ms[$1, $2] = $5; kib[$1, $2] = $6 }

function ratio_row(size, pair, mine, theirs, unit, target,    verdict) {
  verdict = target == "" ? "" : "<= " target (mine / theirs <= target + 0 ? "" : "  missed")
  printf "%-7s %-17s %10.2f %10.2f %-3s %6.2f  %s\n", size, pair, mine, theirs, unit,
         mine / theirs, verdict
}

function time_row(size, name) {
  printf "%-7s %-17s %10.2f %10.1f %10.1f %10d\n", size, name, wall[size, name],
         user[size, name], sys_ms[size, name], kib[size, name]
}

END {
  printf "%-7s %-17s %10s %10s %-3s %6s  %s\n", "size", "pair", "tolverin", "other", "", "ratio",
         "target"
  ratio_row("1.6 KB", "tolverin / sed -i", wall["small", "tolverin"], wall["small", "sed"], "ms",
            "1.50")
  ratio_row("1.6 KB", "tolverin / cp", wall["small", "tolverin"], wall["small", "cp"], "ms", "")
  ratio_row("64 MiB", "tolverin / sed -i", wall["large", "tolverin"], wall["large", "sed"], "ms",
            "1.00")
  ratio_row("64 MiB", "tolverin / cp", wall["large", "tolverin"], wall["large", "cp"], "ms",
            "2.50")
  ratio_row("peak", "64 MiB / 1.6 KB", kib["large", "tolverin"], kib["small", "tolverin"], "KiB",
            "1.10")
  printf "\n%-7s %-17s %10s %10s %10s %10s\n", "size", "process", "wall ms", "user ms",
         "system ms", "peak KiB"
  for (s = 1; s <= 2; ++s) {
    size = s == 1 ? "small" : "large"
    time_row(size, "tolverin")
    time_row(size, "sed")
    time_row(size, "cp")
  }
}
