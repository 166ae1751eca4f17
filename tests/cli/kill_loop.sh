#!/usr/bin/env bash
# Kills pelmatic-cli export and protocol with SIGKILL (or SIGTERM, SIGINT, SIGHUP) at random moments of
# their work, then checks what the output folders hold: under a final name only complete packages,
# never an empty or partial file. A caught signal (TERM, INT, HUP) leaves no temporary at all, nor does
# SIGKILL where the file system takes unnamed files (O_TMPFILE); after one more ordinary run no
# temporary file is left in any case.
# usage: kill_loop.sh BIN_DIR [KILLS [SIGNAL]]   (BIN_DIR holds pelmatic-cli and pelmatic-sample)
set -euo pipefail
bin=$(cd "$1" && pwd)
kills=${2:-200}
signal=${3:-KILL}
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
  # A signal that reaches the subshell before the exec must not run the script's clean-up there.
  trap - EXIT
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
cancelled=0
for ((i = 0; i < kills; ++i)); do
  kind=${kinds[i % 3]}
  (run "$kind" "$i") >/dev/null 2>&1 &
  pid=$!
  delay=$((RANDOM % span_ms))
  sleep "$(printf '0.%03d' "$delay")"
  kill -"$signal" "$pid" 2>/dev/null || true
  status=0
  wait "$pid" 2>/dev/null || status=$?
  # A caught signal ends the run as a cancel (128 + its number), or the run had finished (0).
  ((status == 0)) || cancelled=$((cancelled + 1))
  if [[ $signal != KILL ]] && ((status != 0 && status != 128 + $(kill -l "$signal"))); then
    echo "kill_loop: a run ended by SIG$signal exited with $status" >&2
    exit 1
  fi
done
check
unnamed_files=$(python3 -c 'import os, sys
try:
    os.close(os.open(sys.argv[1], os.O_TMPFILE | os.O_WRONLY, 0o600)); print(1)
except (OSError, AttributeError):
    print(0)' "$work")
immediate=$(find "$exports" "$named" "$unnamed" -name '.pelmatic-*.tmp' | wc -l)
if [[ $signal != KILL || $unnamed_files == 1 ]] && ((immediate != 0)); then
  echo "kill_loop: SIG$signal left $immediate temporaries (unnamed files: $unnamed_files)" >&2
  exit 1
fi

# Temporaries left by the kills (named ones, no writer holding them) are removed by the next write to
# their folder; an empty one only once a few seconds old.
find "$exports" "$named" "$unnamed" -name '.pelmatic-*.tmp' -exec touch -d '2 minutes ago' {} +
left=$immediate
(run export) >/dev/null
(run named last) >/dev/null
(run unnamed) >/dev/null
check
remaining=$(find "$exports" "$named" "$unnamed" -name '.pelmatic-*.tmp' | wc -l)
finals=$(find "$exports" "$named" "$unnamed" -type f ! -name '.pelmatic-*.tmp' | wc -l)
echo "kill_loop: $kills SIG$signal within ${span_ms} ms of start, $cancelled runs ended by it; $finals complete files, $left temporaries left by the signals (unnamed files: $unnamed_files), $remaining after the next run"
if ((remaining != 0)); then
  echo "kill_loop: temporaries remain after the next run" >&2
  exit 1
fi
