#!/usr/bin/python3
"""The validator must catch what it is there for: copies of the shipped report and voltage chart
templates, each broken in one way (element order, a relationship to a missing part, two relationships
with one id, a part without a content type, a chart axis crossing an axis that is not there, a cell
before its neighbour), must each be reported with the kind of fault expected, and unbroken copies of
the same packages must be clean.

Usage: broken_packages.py TEMPLATE_DIR OUT_DIR"""
import os
import re
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def rewrite(src, dst, edit=None, extra=None):
    """Copies package `src` to `dst`, `edit(name, bytes) -> bytes` applied to every item, `extra`
    (name -> bytes) added."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if edit:
                data = edit(item.filename, data)
            zout.writestr(item.filename, data)
        for name, data in (extra or {}).items():
            zout.writestr(name, data)


def replace_in(part, old, new):
    def edit(name, data):
        if name != part:
            return data
        assert old.encode() in data, "%s: %r not found" % (part, old)
        return data.replace(old.encode(), new.encode(), 1)
    return edit


def main(template_dir, out):
    os.makedirs(out, exist_ok=True)
    report = os.path.join(template_dir, "report.doc")
    chart = os.path.join(template_dir, "graph.tpl")
    rels = "word/_rels/document.xml.rels"
    # (file name, source, edit, extra parts, the kind of violation that must be reported)
    cases = [
        ("clean-report.docx", report, None, None, None),
        ("clean-chart.xlsx", chart, None, None, None),
        ("jc-before-ind.docx", report,
         replace_in("word/document.xml", '<w:ind w:left="5103"/><w:jc w:val="left"/>',
                    '<w:jc w:val="left"/><w:ind w:left="5103"/>'), None, "schema"),
        ("dangling-target.docx", report, replace_in(rels, 'Target="footer1.xml"', 'Target="footer9.xml"'), None, "opc"),
        ("duplicate-id.docx", report, replace_in(rels, 'Id="rId5"', 'Id="rId4"'), None, "opc"),
        ("no-content-type.docx", report, None, {"word/media/logo.bin": b"\0\1\2"}, "opc"),
        ("axis-missing.xlsx", chart, replace_in("xl/charts/chart1.xml", '<c:crossAx val="50010002"/>',
                                                '<c:crossAx val="50019999"/>'), None, "chart"),
        ("cells-out-of-order.xlsx", chart,
         replace_in("xl/worksheets/sheet1.xml", "<sheetData/>",
                    '<sheetData><row r="1"><c r="B1"><v>1</v></c><c r="A1"><v>2</v></c></row></sheetData>'),
         None, "excel"),
    ]
    files = []
    for name, src, edit, extra, _ in cases:
        path = os.path.join(out, name)
        rewrite(src, path, edit, extra)
        files.append(path)
    run = subprocess.run([os.path.join(HERE, "validator", "validate.py")] + files, capture_output=True, text=True)
    found = {}
    for line in run.stdout.splitlines():
        m = re.match(r"^(.*?): (\S*) \[(\w+)\] ", line)
        if m:
            found.setdefault(os.path.basename(m.group(1)), set()).add(m.group(3))
    errors = []
    for name, _, _, _, kind in cases:
        kinds = found.get(name, set())
        if kind is None and kinds:
            errors.append("%s: expected clean, reported %s" % (name, sorted(kinds)))
        elif kind is not None and kind not in kinds:
            errors.append("%s: expected a [%s] violation, reported %s" % (name, kind, sorted(kinds) or "none"))
    if run.returncode != 1:
        errors.append("validator exit status %d, expected 1" % run.returncode)
    if errors:
        print(run.stdout + run.stderr)
        print("\n".join(errors))
        return 1
    print("%d broken packages reported, %d clean ones clean" % (sum(1 for c in cases if c[4]),
                                                              sum(1 for c in cases if not c[4])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
