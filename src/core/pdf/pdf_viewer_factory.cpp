// The installed PDF viewer factory.
#include "core/pdf/pdf_viewer_factory.h"

namespace velmora {

namespace {
// Keeps the one factory of the process in a function-local static, created empty on first use;
// install replaces it, and installed lends it without ownership.
std::shared_ptr<PdfViewerFactory>& slot() {
    static std::shared_ptr<PdfViewerFactory> factory;
    return factory;
}
}  // namespace

PdfViewerFactory* PdfViewerFactory::installed() {
    return slot().get();
}

void PdfViewerFactory::install(std::shared_ptr<PdfViewerFactory> factory) {
    slot() = std::move(factory);
}

}  // namespace velmora
