// Process twin of the analysis results of every document and of the certificate-status cache.
#pragma once

#include "signatures/analysis/process/document_signature.h"

namespace velmora::process {

class DocumentsSignatures : public DocumentsSignaturesOf<DocumentSignatures, Cert> {
public:
    static DocumentsSignatures& instance();

    // Test seam: back to the state of creation (no documents, empty cache).
    static void resetForTests() { instance().clearAll(); }
};

}  // namespace velmora::process
