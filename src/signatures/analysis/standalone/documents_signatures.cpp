// Standalone found-signature singleton.
#include "signatures/analysis/standalone/documents_signatures.h"

namespace velmora::standalone {

// Creates the shared results object on the first call and returns that same one afterwards.
DocumentsSignatures& DocumentsSignatures::instance() {
    static DocumentsSignatures signatures;
    return signatures;
}

}  // namespace velmora::standalone
