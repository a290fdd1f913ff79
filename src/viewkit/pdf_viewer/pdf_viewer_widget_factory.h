// The viewer factory the screens install: it makes PdfViewer widgets.
#pragma once

#include "core/pdf/pdf_viewer_factory.h"

namespace velmora {

class PdfViewerWidgetFactory : public PdfViewerFactory {
public:
    // The widget is released once the last owner lets go, unless a parent deleted it before.
    std::shared_ptr<PdfViewerController> create(const QByteArray& bytes, PdfViewerParams params) override;
};

}  // namespace velmora
