// Ties one standalone document to its PDF viewer: the document, its stack index and key, the viewer's
// controller (and the widget it may have), the viewer's loaded document once ready, and a key that names
// the viewer among the screens' widgets.
#pragma once

#include <QString>
#include <memory>

#include "core/pdf/pdf_viewer_controller.h"

class QWidget;

namespace velmora::standalone {

class MultidocDocument;

class VistraHandle {
public:
    VistraHandle(int index, const std::shared_ptr<MultidocDocument>& document);

    int index() const { return _index; }
    const QString& key() const { return _key; }
    // The document, while it lives.
    std::shared_ptr<MultidocDocument> document() const { return _document.lock(); }
    // The viewer; null when the document had nothing to show.
    const std::shared_ptr<PdfViewerController>& controller() const { return _vistraController; }
    // The viewer's widget; null for a viewer without one (and without a viewer).
    QWidget* viewer() const { return _vistraController ? _vistraController->widget() : nullptr; }
    // The viewer's loaded document; null until it is ready.
    const std::shared_ptr<const PdfDocumentInfo>& documentRef() const { return _vistraDocumentRef; }
    const QString& handleKey() const { return _vistraHandleKey; }

    void setViewer(std::shared_ptr<PdfViewerController> controller) {
        _vistraController = std::move(controller);
    }
    void setRef(std::shared_ptr<const PdfDocumentInfo> documentRef) {
        _vistraDocumentRef = std::move(documentRef);
    }

private:
    int _index;
    QString _key;
    std::weak_ptr<MultidocDocument> _document;
    std::shared_ptr<PdfViewerController> _vistraController;
    std::shared_ptr<const PdfDocumentInfo> _vistraDocumentRef;
    QString _vistraHandleKey;
};

}  // namespace velmora::standalone
