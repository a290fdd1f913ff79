#!/usr/bin/env python3
# Copied unchanged (apart from this note) from the project's shared fixture corpus, scripts/pdf-sig-openssl-check.py.
"""Cross-check PDF signatures with OpenSSL, independently of pdfsig.

Usage: python3 scripts/pdf-sig-openssl-check.py FILE.pdf [OUTDIR]

For every /ByteRange [a b c d] found in the file it takes the hex string between the two ranges
(the /Contents value), cuts the CMS to its BER/DER length (indefinite lengths allowed), and runs
    openssl cms -verify -noverify -binary -inform DER -in sigN.der -content sigN.signed
where sigN.signed is bytes [a, a+b) + [c, c+d) of the file. That checks the message digest and the
signature value, but not the certificate chain. With OUTDIR the extracted files are kept there.
Only the standard library and the openssl command are used.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile


def tlv_end(buf, i, depth=0):
    """Index just after the BER TLV that starts at i (raises on malformed input)."""
    if depth > 64:
        raise ValueError("nesting too deep")
    tag = buf[i]
    i += 1
    if tag & 0x1F == 0x1F:
        while buf[i] & 0x80:
            i += 1
        i += 1
    first = buf[i]
    i += 1
    if first == 0x80:                      # indefinite length: children up to end-of-contents 00 00
        while not (buf[i] == 0 and buf[i + 1] == 0):
            i = tlv_end(buf, i, depth + 1)
        return i + 2
    if first & 0x80:
        n = first & 0x7F
        length = int.from_bytes(buf[i:i + n], "big")
        i += n
    else:
        length = first
    if i + length > len(buf):
        raise ValueError("length runs past the end of /Contents")
    return i + length


TSTINFO_OID = bytes.fromhex("060b2a864886f70d0109100104")       # id-ct-TSTInfo
HASH_OIDS = {bytes.fromhex("2b0e03021a"): "sha1", bytes.fromhex("608648016503040201"): "sha256",
             bytes.fromhex("608648016503040202"): "sha384", bytes.fromhex("608648016503040203"): "sha512"}


def children(buf, i):
    """(start, header_len, end) of each child of the definite-length constructed TLV at i."""
    first = buf[i + 1]
    hl = 2 + (first & 0x7F if first & 0x80 else 0)
    end = tlv_end(buf, i)
    j = i + hl
    out = []
    while j < end:
        k = tlv_end(buf, j)
        f = buf[j + 1]
        out.append((j, 2 + (f & 0x7F if f & 0x80 else 0), k))
        j = k
    return out


def message_imprint(tst):
    """(hash name, digest) from a DER TSTInfo."""
    version, policy, imprint = children(tst, 0)[:3]
    alg, hashed = children(tst, imprint[0])[:2]
    oid_tlv = children(tst, alg[0])[0]
    oid = tst[oid_tlv[0] + 2:oid_tlv[2]]
    return HASH_OIDS.get(oid, "unknown"), tst[hashed[0] + hashed[1]:hashed[2]]


def openssl(args):
    r = subprocess.run(["openssl"] + args, capture_output=True, text=True)
    msg = (r.stdout + r.stderr).strip().splitlines()
    reason = ""
    for line in msg:
        if ":error:" in line:
            reason = line.split(":error:", 1)[1].split(":", 1)[1].split(":../", 1)[0]
            break
    return r.returncode, (msg[0] if msg else "?") + (" (" + reason + ")" if reason else "")


def main():
    path = sys.argv[1]
    keep = sys.argv[2] if len(sys.argv) > 2 else None
    data = open(path, "rb").read()
    ranges = [tuple(map(int, m.groups())) for m in
              re.finditer(rb"/ByteRange\s*\[\s*(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+(-?\d+)\s*\]", data)]
    if not ranges:
        print("no /ByteRange in the file")
        return
    work = keep or tempfile.mkdtemp()
    seen = set()
    for n, (a, b, c, d) in enumerate(ranges, 1):
        label = "ByteRange [%d %d %d %d]" % (a, b, c, d)
        if (a, b, c, d) in seen:
            print("#%d %s: same ByteRange as an earlier one" % (n, label))
            continue
        seen.add((a, b, c, d))
        if min(a, b, c, d) < 0 or a + b > c or c + d > len(data):
            print("#%d %s: unusable (outside the file or overlapping; file has %d bytes)" % (n, label, len(data)))
            continue
        gap = data[a + b:c].strip()
        if not (gap.startswith(b"<") and gap.endswith(b">")):
            print("#%d %s: the gap between the ranges is not one hex string" % (n, label))
            continue
        hexstr = re.sub(rb"\s", b"", gap[1:-1])
        try:
            raw = bytes.fromhex(hexstr.decode("ascii"))
            cms = raw[:tlv_end(raw, 0)]
        except (ValueError, IndexError) as e:
            print("#%d %s: /Contents is not a readable CMS (%s)" % (n, label, e))
            continue
        der = os.path.join(work, "sig%d.der" % n)
        signed = os.path.join(work, "sig%d.signed" % n)
        open(der, "wb").write(cms)
        open(signed, "wb").write(data[a:a + b] + data[c:c + d])
        covers = "whole file" if a == 0 and c + d == len(data) else "bytes 0..%d of %d" % (c + d, len(data))
        if TSTINFO_OID in cms[:200]:
            tst = os.path.join(work, "sig%d.tstinfo" % n)
            rc, verdict = openssl(["cms", "-verify", "-noverify", "-binary", "-inform", "DER", "-in", der, "-out", tst])
            note = ""
            if rc == 0:
                name, digest = message_imprint(open(tst, "rb").read())
                ok = name != "unknown" and hashlib.new(name, open(signed, "rb").read()).digest() == digest
                note = "; messageImprint (%s) %s the signed bytes" % (name, "matches" if ok else "does NOT match")
                os.remove(tst)
            print("#%d %s, RFC 3161 document timestamp %d bytes, covers %s: token signature: openssl exit %d: %s%s" %
                  (n, label, len(cms), covers, rc, verdict, note))
        else:
            rc, verdict = openssl(["cms", "-verify", "-noverify", "-binary", "-inform", "DER", "-in", der,
                                   "-content", signed, "-out", os.devnull])
            printed = subprocess.run(["openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", der],
                                     capture_output=True, text=True).stdout
            extra = "" if "eContent: <ABSENT>" in printed else "; NOTE: the CMS also encapsulates content"
            print("#%d %s, CMS %d bytes, covers %s: openssl exit %d: %s%s" % (n, label, len(cms), covers, rc, verdict, extra))
        if not keep:
            os.remove(der)
            os.remove(signed)
    if not keep:
        os.rmdir(work)


if __name__ == "__main__":
    main()
