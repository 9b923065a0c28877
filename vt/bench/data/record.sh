#!/usr/bin/env bash
# Records the benchmark's output streams from real programs on a 120x40 terminal,
# as a program's pseudo-terminal hands them over (script keeps every byte).
set -euo pipefail
cd "$(dirname "$0")"
export TERM=xterm-256color
eval "$(dircolors -b)"

record() {  # record <file> <command>
  script -q -O "$1.raw" -c "stty cols 120 rows 40; $2" >/dev/null
  # Drop the lines script adds before and after the program's output.
  python3 - "$1" <<'PY'
import sys
name = sys.argv[1]
data = open(name + ".raw", "rb").read()
data = data[data.index(b"\n") + 1:]
end = data.rfind(b"\nScript done on")
open(name, "wb").write(data if end < 0 else data[:end])
PY
  rm "$1.raw"
}

record plain_lines.vt "cat /var/log/dpkg.log"
record coloured_listing.vt "ls --color=always -l /usr/bin /usr/share/man/man1 /usr/lib/x86_64-linux-gnu | head -c 1900000"
# top redrawing its full screen, watching twenty sleeping processes of its own
record full_screen_redraws.vt 'pids=""; for i in $(seq 1 20); do sleep 300 & pids="$pids${pids:+,}$!"; done;
  top -d 0.05 -n 1000 -p "$pids"; kill ${pids//,/ }'
