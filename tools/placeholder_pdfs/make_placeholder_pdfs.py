#!/usr/bin/env python3
"""Writes the placeholder PDFs shown in place of documents that are not PDFs: one A4 page each, blank for
empty.pdf, with the kind of file written large for the others. Run from the repository root:
    python3 tools/placeholder_pdfs/make_placeholder_pdfs.py brand/assets/data
"""
import sys
from pathlib import Path

WIDTH, HEIGHT = 595, 842
LABELS = {"empty.pdf": None, "p7m.pdf": "P7M", "docx.pdf": "DOCX", "xlsx.pdf": "XLSX"}


def page_content(label):
    if label is None:
        return b""
    size = 96
    # Helvetica-Bold capitals are about 0.72 of the size wide on average: centre by that estimate.
    x = (WIDTH - 0.72 * size * len(label)) / 2
    y = HEIGHT / 2 - size / 3
    return (f"0.6 0.6 0.6 rg BT /F1 {size} Tf {x:.1f} {y:.1f} Td ({label}) Tj ET\n").encode("ascii")


def make_pdf(label):
    content = page_content(label)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {WIDTH} {HEIGHT}] "
         f"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>").encode("ascii"),
        b"<< /Length " + str(len(content)).encode("ascii") + b" >>\nstream\n" + content + b"endstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode("ascii") + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n".encode("ascii")
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode("ascii")
    out += (f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n").encode("ascii")
    return bytes(out)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "brand/assets/data")
    for name, label in LABELS.items():
        (folder / name).write_bytes(make_pdf(label))


if __name__ == "__main__":
    main()
