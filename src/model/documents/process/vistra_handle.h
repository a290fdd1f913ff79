// The viewer of one process document: its key and the controller of the PDF viewer that shows it. The
// controller is the viewer itself here (its widget, when it has one, is the controller's widget()); the
// document pipeline makes it and hands it over once built.
#pragma once

#include <QString>
#include <memory>

#include "core/pdf/pdf_viewer_controller.h"

namespace velmora::process {

class VistraHandle {
public:
    explicit VistraHandle(QString documentKey, std::shared_ptr<PdfViewerController> viewer = nullptr)
        : controller(std::move(viewer)), _key(std::move(documentKey)) {}

    const QString& key() const { return _key; }
    void setViewer(std::shared_ptr<PdfViewerController> viewer) { controller = std::move(viewer); }

    // Null until the viewer is built.
    std::shared_ptr<PdfViewerController> controller;

private:
    QString _key;
};

}  // namespace velmora::process
