#!/usr/bin/env bash
# Writes what Pelmatic writes and ships and validates every package against the ISO/IEC 29500
# transitional schemas and the package rules (validator/): the five templates, the export workbooks
# (both records, and one record missing so its sheet stays empty) and protocols of every kind (each
# method and class, voltage only, harmonics only, from exported workbooks, from CSV with markup
# characters in the settings, a zero fundamental and the lowest voltage, empty settings).
# Usage: written_packages.sh BIN_DIR OUT_DIR   (BIN_DIR holds pelmatic-cli, pelmatic-sample, templates/)
# Exit status 0 when every package is clean; otherwise the violations are printed and the status is 1.
set -u
bin=$(cd "$1" && pwd); out=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
rm -rf "$out" && mkdir -p "$out"/{export,export-missing,proto,src}
cd "$out" || exit 1
cli=$bin/pelmatic-cli
failed=0
"$bin/pelmatic-sample" src/sample.IM2 >/dev/null || { echo "pelmatic-sample failed"; exit 1; }
arc=src/sample.IM2
vt="2006-06-16 09:11:14"; ht="2006-06-16 09:14:34"
V="$arc@$vt"; H="$arc@$ht"

# run EXPECTED_EXIT ARGS...: one pelmatic-cli call, its exit status checked
run() {
    local want=$1; shift
    "$cli" "$@" >/dev/null 2>>cli.log
    local got=$?
    if [ "$got" -ne "$want" ]; then
        echo "pelmatic-cli $* -> exit $got, expected $want" >&2
        failed=1
    fi
}

run 0 export --voltage "$V" --harmonics "$H" --output-dir export
# the voltage record is missing: the command fails, both workbooks are written, the voltage sheet empty
run 1 export --voltage "$arc@2001-01-01 00:00:00" --harmonics "$H" --output-dir export-missing
vx=export/"Периодные значения напряжения.xlsx"; hx=export/"Коэффициенты гармоник тока.xlsx"

protocols=0
p() { run 0 protocol --norms legacy "$@" --force; protocols=$((protocols + 1)); }
for c in A B C D; do
    p --voltage "$V" --harmonics "$H" --class "$c" --power-factor 0.9 -o "proto/legacy-class-$c.docx"
done
p --voltage "$V" -o proto/voltage-only.docx
p --harmonics "$H" -o proto/harmonics-only.docx
p --voltage "$vx" --harmonics "$hx" -o proto/from-workbooks.docx
"$cli" values --json "$arc" --voltage "$vt" | $py -c 'import json,sys; print("\n".join(repr(x) for x in json.load(sys.stdin)["values"]))' > src/v.csv
"$cli" values --json "$arc" --harmonics "$ht" | $py -c 'import json,sys; print("\n".join(repr(x) for x in json.load(sys.stdin)["values"]))' > src/h.csv
p --voltage src/v.csv --harmonics src/h.csv --class D --number '17/2026 & <x>' \
    --chief-name 'Иванов И. И. & <Ко>' --device-type 'БП-12 "Л"' --device-mode 'номинальный' --meter 0421 \
    --date '18 декабря 2026 г.' -o proto/from-csv-markup.docx
$py -c 'print("\n".join(["10"] * 9000))' > src/v10.csv
$py -c 'print("\n".join(["0"] + ["0.5"] * 39))' > src/h0.csv
p --voltage src/v10.csv --harmonics src/h0.csv --number '' --date '' --meter '' --chief-name '' -o proto/all-zero-empty-settings.docx
# a voltage of 0 V cannot be a measurement: refused, nothing written
$py -c 'print("\n".join(["0"] * 9000))' > src/v0.csv
run 1 protocol --voltage src/v0.csv -o proto/refused.docx
[ -e proto/refused.docx ] && { echo "a protocol was written from 0 V values" >&2; failed=1; }
p --voltage "$V" --device-mode $'a\x0bb\x01c' --device-type $'tab\there\nline' -o proto/control-chars.docx
# the current method, when this build has it
if "$cli" protocol --help 2>&1 | grep -q -- '--norms'; then
    for c in A B C; do
        p --norms current --voltage "$V" --harmonics "$H" --class "$c" --power-factor 0.9 -o "proto/current-class-$c.docx"
    done
    p --norms current --voltage "$V" --harmonics "$H" --class D --power 150 -o proto/current-class-D.docx
    p --norms current --voltage "$V" -o proto/current-voltage-only.docx
    p --norms current --harmonics "$H" --class D --power 60 -o proto/current-harmonics-only-D-60W.docx
    p --norms current --voltage "$vx" --harmonics "$hx" -o proto/current-from-workbooks.docx
fi

tpl=$bin/templates
files=("$tpl"/report.doc "$tpl"/voltage.doc "$tpl"/current.doc "$tpl"/graph.tpl "$tpl"/hist.tpl
       export/*.xlsx export-missing/*.xlsx proto/*.docx)
if [ "${#files[@]}" -ne $((5 + 4 + protocols)) ]; then
    echo "not every package was written: ${files[*]}" >&2
    failed=1
fi
if ! "$here/validator/validate.py" "${files[@]}" > violations.txt; then
    cat violations.txt
    failed=1
fi
echo "${#files[@]} packages; $(tail -n 1 violations.txt)"
exit $failed
