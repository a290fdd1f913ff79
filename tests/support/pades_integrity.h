// Whether each signature of a PDF reads intact, as the analysis lists and tests them, with either reader of
// the revisions: for tests that check what signing does to the signatures already in a document.
#pragma once

#include <QByteArray>
#include <vector>

#include "signatures/analysis/document_pades.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_revisions.h"

namespace velmora::test {

// Each signature's integrity, in the analysis's order, with our own reader of the revisions or qpdf's.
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
