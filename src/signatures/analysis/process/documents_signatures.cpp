// Process found-signature singleton.
#include "signatures/analysis/process/documents_signatures.h"

namespace velmora::process {

// Builds the one shared store on the first call; later calls return it.
DocumentsSignatures& DocumentsSignatures::instance() {
    static DocumentsSignatures signatures;
    return signatures;
}

}  // namespace velmora::process
