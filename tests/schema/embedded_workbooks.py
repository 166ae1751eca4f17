#!/usr/bin/python3
"""Each chart of a protocol carries its data as an embedded workbook ("Edit Data" in Word and
LibreOffice): the workbook its c:externalData names must open in LibreOffice and hold, in the cells
every series' formula names, the numbers the chart's caches show, and hold them once: no drawing or
second chart of its own with its own caches.

Usage: embedded_workbooks.py BIN_DIR OUT_DIR"""
import csv
import os
import posixpath
import re
import shutil
import subprocess
import sys
import zipfile

from lxml import etree

C = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PR = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def column_index(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - ord("A") + 1
    return n - 1


def main(bin_dir, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    cli = os.path.join(bin_dir, "pelmatic-cli")
    archive = os.path.join(out, "sample.IM2")
    subprocess.run([os.path.join(bin_dir, "pelmatic-sample"), archive], check=True, capture_output=True)
    docx = os.path.join(out, "protocol.docx")
    subprocess.run([cli, "protocol", "--voltage", archive + "@2006-06-16 09:11:14", "--harmonics",
                    archive + "@2006-06-16 09:14:34", "-o", docx, "--force"], check=True, capture_output=True)
    errors, checked = [], 0
    with zipfile.ZipFile(docx) as z:
        charts = sorted(n for n in z.namelist() if re.match(r"word/charts/chart\d+\.xml$", n))
        if len(charts) != 2:
            errors.append("%d charts, expected 2" % len(charts))
        for name in charts:
            chart = etree.fromstring(z.read(name))
            data = chart.find(C + "externalData")
            if data is None:
                errors.append("%s: no embedded workbook" % name)
                continue
            rels = etree.fromstring(z.read(posixpath.join(posixpath.dirname(name), "_rels",
                                                          posixpath.basename(name) + ".rels")))
            target = next(r.get("Target") for r in rels.iter(PR + "Relationship") if r.get("Id") == data.get(R + "id"))
            part = target.lstrip("/") if target.startswith("/") else posixpath.normpath(
                posixpath.join(posixpath.dirname(name), target))
            book = os.path.join(out, posixpath.basename(name) + ".xlsx")
            with open(book, "wb") as f:
                f.write(z.read(part))
            with zipfile.ZipFile(book) as embedded:
                copies = [n for n in embedded.namelist() if n.startswith(("xl/charts/", "xl/drawings/"))]
            if copies:
                errors.append("%s: the embedded workbook holds a chart of its own: %s" % (name, ", ".join(copies)))
            subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.abspath(out) + "/profile",
                            "--headless", "--convert-to", "csv", "--outdir", out, book], capture_output=True)
            table = os.path.splitext(book)[0] + ".csv"
            if not os.path.exists(table):
                errors.append("%s: LibreOffice did not open the embedded workbook" % name)
                continue
            with open(table, newline="") as f:
                rows = list(csv.reader(f))
            for numRef in chart.iter(C + "numRef"):
                m = re.match(r"^'?[^!]*'?!\$([A-Z]+)\$(\d+):\$([A-Z]+)\$(\d+)$", numRef.findtext(C + "f"))
                col, first = column_index(m.group(1)), int(m.group(2))
                for pt in numRef.find(C + "numCache").iter(C + "pt"):
                    row = first - 1 + int(pt.get("idx"))
                    cell = rows[row][col] if row < len(rows) and col < len(rows[row]) else ""
                    checked += 1
                    if not cell or abs(float(cell) - float(pt.findtext(C + "v"))) > 1e-9 * max(1.0, abs(float(cell))):
                        errors.append("%s %s row %d: workbook %r, chart %s" % (name, m.group(1), row + 1, cell,
                                                                            pt.findtext(C + "v")))
                        break
    if errors or checked < 9000:
        print("\n".join(errors[:20]) or "only %d points checked" % checked)
        return 1
    print("%d chart points found in the embedded workbooks" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
