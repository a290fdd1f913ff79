// Standalone found-signature singleton.
#include "helpers/services/signatures/documents_signatures.h"

namespace velmora::standalone {

// Holds the standalone found signatures in one shared object, built on first use.
DocumentsSignatures& DocumentsSignatures::instance() {
    static DocumentsSignatures signatures;
    return signatures;
}

}  // namespace velmora::standalone
