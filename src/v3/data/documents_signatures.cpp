// Process found-signature singleton.
#include "v3/data/documents_signatures.h"

namespace velmora::process {

DocumentsSignatures& DocumentsSignatures::instance() {
    static DocumentsSignatures signatures;
    return signatures;
}

}  // namespace velmora::process
