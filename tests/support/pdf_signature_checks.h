// What the analysis reads of a signed PDF's signatures, for the tests of the writer.
#pragma once

#include <QByteArray>
#include <vector>

#include "signatures/analysis/document_pades.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_revisions.h"

namespace velmora::test {

// Whether each signature reads intact, in the analysis's order, with our own reader of the revisions or
// qpdf's.
inline std::vector<bool> intactSignatures(const QByteArray& pdf, bool ownReader) {
    struct Restore {
        ~Restore() { PdfRevisions::useOwnReaderForTests(true); }
    } restore;
    PdfRevisions::useOwnReaderForTests(ownReader);
    standalone::DocumentPades pades;
    pades.bytes = pdf;
    pades.parse();
    std::vector<bool> intact;
    for (auto& record : pades.signatures) {
        try {
            pades.validateSignature(record);
        } catch (const SignatureException&) {
        }
        intact.push_back(record.integrity);
    }
    return intact;
}

}  // namespace velmora::test
