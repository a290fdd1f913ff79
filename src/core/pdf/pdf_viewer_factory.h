// Makes PDF viewers for the document services, which have no widgets: the screens install the
// factory that makes real viewers, tests one that makes fakes.
#pragma once

#include <QByteArray>
#include <memory>

#include "core/pdf/pdf_viewer_controller.h"
#include "core/pdf/pdf_viewer_params.h"

namespace velmora {

class PdfViewerFactory {
public:
    virtual ~PdfViewerFactory() = default;

    // A viewer over the bytes; it loads them at once and reports through the callbacks of `params`.
    virtual std::shared_ptr<PdfViewerController> create(const QByteArray& bytes, PdfViewerParams params) = 0;

    // The factory in use; null until one is installed.
    static PdfViewerFactory* installed();
    // Installs the factory (null uninstalls); the previous one is released.
    static void install(std::shared_ptr<PdfViewerFactory> factory);
};

}  // namespace velmora
