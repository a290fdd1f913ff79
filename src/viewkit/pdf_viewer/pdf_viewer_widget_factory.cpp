// Makes PdfViewer widgets for the document services.
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"

#include <QPointer>

#include "viewkit/pdf_viewer/pdf_viewer.h"

namespace velmora {

std::shared_ptr<PdfViewerController> PdfViewerWidgetFactory::create(const QByteArray& bytes,
                                                                    PdfViewerParams params) {
    auto* viewer = new PdfViewer(bytes, std::move(params));
    // Deleted later: the last owner may let go inside one of the viewer's own callbacks.
    return std::shared_ptr<PdfViewerController>(viewer,
                                                [guard = QPointer<PdfViewer>(viewer)](PdfViewerController*) {
                                                    if (!guard) return;
                                                    guard->hide();
                                                    guard->deleteLater();
                                                });
}

}  // namespace velmora
