// PoDoFo's console output, switched off once.
#include "signatures/pdf/podofo_logging.h"

#include <podofo/podofo.h>

#include <mutex>

namespace velmora {

void switchOffPodofoLogging() {
    static std::once_flag once;
    std::call_once(once, [] {
        PoDoFo::PdfError::EnableLogging(false);
        PoDoFo::PdfError::EnableDebug(false);
    });
}

}  // namespace velmora
