// The signatures library's singletons back to their first state, for tests (see signatures_reset.h).
#include "signatures/signatures_reset.h"

#include "signatures/analysis/process/documents_signatures.h"
#include "signatures/analysis/standalone/documents_signatures.h"

namespace velmora {

void resetSignaturesForTests() {
    process::DocumentsSignatures::resetForTests();
    standalone::DocumentsSignatures::resetForTests();
}

}  // namespace velmora
