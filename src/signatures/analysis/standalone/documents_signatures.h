// Standalone twin of the analysis results of every document and of the certificate-status cache.
#pragma once

#include "signatures/analysis/standalone/document_signature.h"

namespace velmora::standalone {

class DocumentsSignatures : public DocumentsSignaturesOf<DocumentSignatures, Cert> {
public:
    static DocumentsSignatures& instance();

    // Empties `documents` (when the interface clears its documents); `certs` stays.
    void reset() { documents.clear(); }

    // Test seam: back to the state of creation (no documents, empty cache).
    static void resetForTests() { instance().clearAll(); }
};

}  // namespace velmora::standalone
