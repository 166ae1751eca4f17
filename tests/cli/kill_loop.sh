#!/usr/bin/env bash
# Kills pelmatic-cli export and protocol with SIGKILL at random moments of their work, then checks what
# the output folders hold: under a final name only complete packages, never an empty or partial file;
# after one more ordinary run (with the temporaries aged past a minute) no temporary file at all.
# usage: kill_loop.sh BIN_DIR [KILLS]   (BIN_DIR holds pelmatic-cli and pelmatic-sample)
set -euo pipefail
bin=$(cd "$1" && pwd)
kills=${2:-200}
cli=$bin/pelmatic-cli
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmatic-kill-loop.XXXXXX")
trap 'rm -rf "$work"' EXIT

archive=$work/архив.IM2
"$bin/pelmatic-sample" "$archive" --seed 7 --records 3 >/dev/null
listing=$("$cli" list --json "$archive")
first_time() { python3 -c 'import json,sys; print(json.load(sys.stdin)[sys.argv[1]][0]["time"])' "$1" <<<"$listing"; }
voltage="$archive@$(first_time voltage)"
harmonics="$archive@$(first_time harmonics)"

exports=$work/экспорт
named=$work/именованный
unnamed=$work/безымянный
mkdir -p "$exports" "$named" "$unnamed"

# Becomes pelmatic-cli (exec), so that the kill reaches the program itself; call it in a subshell.
run() {
  case $1 in
    export) exec "$cli" export --voltage "$voltage" --harmonics "$harmonics" --output-dir "$exports" ;;
    named) exec "$cli" protocol --voltage "$voltage" --harmonics "$harmonics" --date d -o "$named/протокол $2.docx" ;;
    unnamed) cd "$unnamed" && exec "$cli" protocol --harmonics "$harmonics" --date d ;;
  esac
}

# How long a whole run takes, so that the kills fall anywhere from start-up to the last write.
start=$(date +%s%N)
(run named timing) >/dev/null
span_ms=$((($(date +%s%N) - start) / 1000000 + 5))
rm -f "$named/протокол timing.docx"

check() {
  python3 - "$exports" "$named" "$unnamed" <<'PY'
import os, re, sys, zipfile
bad = 0
for folder in sys.argv[1:]:
    for name in os.listdir(folder):
        if re.fullmatch(r"\.pelmatic-[0-9a-f]{16}\.tmp", name):
            continue
        path = os.path.join(folder, name)
        try:
            with zipfile.ZipFile(path) as z:
                assert z.testzip() is None and "[Content_Types].xml" in z.namelist()
        except Exception as e:
            print(f"kill_loop: not a complete package under a final name: {path} "
                  f"({os.path.getsize(path)} bytes): {e}", file=sys.stderr)
            bad = 1
sys.exit(bad)
PY
}

kinds=(export named unnamed)
for ((i = 0; i < kills; ++i)); do
  kind=${kinds[i % 3]}
  (run "$kind" "$i") >/dev/null 2>&1 &
  pid=$!
  delay=$((RANDOM % span_ms))
  sleep "$(printf '0.%03d' "$delay")"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
check

# Temporaries left by the kills are removed by the next write to their folder once a minute old.
find "$exports" "$named" "$unnamed" -name '.pelmatic-*.tmp' -exec touch -d '2 minutes ago' {} +
left=$(find "$exports" "$named" "$unnamed" -name '.pelmatic-*.tmp' | wc -l)
(run export) >/dev/null
(run named last) >/dev/null
(run unnamed) >/dev/null
check
remaining=$(find "$exports" "$named" "$unnamed" -name '.pelmatic-*.tmp' | wc -l)
finals=$(find "$exports" "$named" "$unnamed" -type f ! -name '.pelmatic-*.tmp' | wc -l)
echo "kill_loop: $kills kills within ${span_ms} ms of start; $finals complete files, $left temporaries left by the kills, $remaining after the next run"
if ((remaining != 0)); then
  echo "kill_loop: temporaries remain after the next run" >&2
  exit 1
fi
