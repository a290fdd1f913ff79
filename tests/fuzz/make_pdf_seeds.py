#!/usr/bin/env python3
"""Writes the seeds of the PDF fuzz target: one small signed invoice (a few KB) for each way a file may lay
out its revisions, so that the fuzzer's first minute reaches every reading of them (cross-reference tables
and streams, object streams, a table with a stream beside it, chains that viewers rebuild, a startxref that
names no section, a compressed object whose row names another slot).

    python3 make_pdf_seeds.py [OUTDIR]  # default: ./pdf_files beside this script

The files are made with the revision cases' writer (tests/fixtures/signed-pdf/make_revision_cases.py), its
signatures' room cut to what one signature takes.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'fixtures', 'signed-pdf'))

import make_revision_cases as cases  # noqa: E402
from make_revision_cases import CATALOG, CONTENT, FORM, PAGE, PAGES, Doc  # noqa: E402

# A CMS of the test signer with its certificate takes some 3,600 digits.
Doc.contents_digits = 4096


def classic():
    return cases.signed_invoice()


def cross_reference_streams():
    doc = Doc()
    doc.write(cases.base_objects(), xref_stream=11)
    doc.sign_new_field(20, 21, 'Sig1', xref_stream=22)
    return doc


def object_streams():
    doc = Doc()
    objects = cases.base_objects()
    packed = {PAGES: objects.pop(PAGES), FORM: objects.pop(FORM)}
    doc.write(objects, packed=(10, packed), xref_stream=11)
    doc.sign_new_field(20, 21, 'Sig1', xref_stream=22)
    return doc


def hybrid():
    """A first revision whose table leaves out the objects a cross-reference stream beside it (/XRefStm)
    holds in an object stream, as files for older readers are written; then a signature in a classic update."""
    doc = Doc()
    objects = cases.base_objects()
    packed = {PAGES: objects.pop(PAGES), FORM: objects.pop(FORM)}
    out = bytearray(doc.data)
    rows = {0: (0, 0, 65535)}
    for number in sorted(objects):
        rows[number] = (1, len(out), 0)
        out += b'%d 0 obj\n' % number + objects[number] + b'\nendobj\n'
    header, body = b'', b''
    for number in sorted(packed):
        header += b'%d %d ' % (number, len(body))
        body += packed[number] + b'\n'
    data = header + b'\n' + body
    rows[10] = (1, len(out), 0)
    out += (b'10 0 obj\n<< /Type /ObjStm /N %d /First %d /Length %d >>\nstream\n' %
            (len(packed), len(header) + 1, len(data)) + data + b'\nendstream\nendobj\n')
    stream_at = len(out)
    rows[11] = (1, stream_at, 0)
    out += cases.xref_stream_object(11, [(n, (2, 10, i)) for i, n in enumerate(sorted(packed))], b' /Size 12')
    table_at = len(out)
    out += b'xref\n'
    for number in sorted(rows):
        kind, field1, field2 = rows[number]
        out += b'%d 1\n%010d %05d %s \n' % (number, field1, field2, b'n' if kind == 1 else b'f')
    out += b'trailer\n<< /Size 12 /Root 1 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n' % (stream_at, table_at)
    doc.data, doc.startxref, doc.size = bytes(out), table_at, 12
    doc.sign_new_field(20, 21, 'Sig1')
    return doc


def broken_chain():
    """A signed invoice whose last revision writes the amount again in an object stream, its startxref
    naming no section: viewers rebuild the object table."""
    doc = cases.signed_invoice()
    doc.contents = b'[4 0 R 14 0 R]'
    doc.write({14: cases.text_content('Amount: 900 EUR', paint_over=True)}, packed=(12, {PAGE: doc.page()}),
              xref_stream=13, startxref_shift=2)
    return doc


def startxref_zero(section):
    doc = Doc()
    unsigned = {number: body for number, body in cases.base_objects().items() if number != PAGE}
    doc.sign_new_field(20, 21, 'Sig1', page_extra_objects=unsigned, section=section, startxref=0)
    return doc


def misplaced_compressed_object():
    """A signed page annotation listed again in an object stream under a row naming another slot."""
    annotation = b'<< /Type /Annot /Subtype /Square /Rect [60 740 460 780] /F 4 >>'
    doc = cases.signed_invoice(annots=(9,), extra={9: annotation})
    doc.write({}, packed=(40, {9: annotation, 41: b'<< /Note (unused) >>'}), xref_stream=42, slots={9: 1})
    return doc


def second_signature_after_validation_data():
    doc = cases.signed_invoice()
    doc.write({CATALOG: cases.base_objects(catalog_extra=b' /DSS 40 0 R')[CATALOG], 40: b'<< /Certs 41 0 R >>',
               41: b'[42 0 R]', 42: cases.stream(b'certificate bytes')})
    doc.sign_new_field(30, 31, 'Sig2', rect=b'320 100 520 150', signer='signer-second', name='Anna Bianchi')
    return doc


def content_changed():
    doc = cases.signed_invoice()
    doc.write({CONTENT: cases.text_content('Invoice 2026-001 - Amount: 900 EUR')})
    return doc


SEEDS = {
    'classic.pdf': classic,
    'cross-reference-streams.pdf': cross_reference_streams,
    'object-streams.pdf': object_streams,
    'hybrid.pdf': hybrid,
    'broken-chain.pdf': broken_chain,
    'startxref-zero-trailer-without-table.pdf': lambda: startxref_zero('trailer'),
    'startxref-zero-without-trailer.pdf': lambda: startxref_zero('none'),
    'misplaced-compressed-object.pdf': misplaced_compressed_object,
    'second-signature.pdf': second_signature_after_validation_data,
    'content-changed.pdf': content_changed,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, 'pdf_files')
    os.makedirs(out, exist_ok=True)
    for name, make in SEEDS.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(make().data)


if __name__ == '__main__':
    main()
