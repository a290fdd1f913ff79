// The control laid over a page for one field handle until the full signature field control takes its
// place: a plain outline of the field, in the selection blue when the field is selected.
#pragma once

#include <QWidget>
#include <memory>

#include "helpers/services/documents/workspace_seams.h"

namespace velmora::standalone {

class PdfFieldHandle;

class PlainFieldControl : public QWidget {
    Q_OBJECT
public:
    explicit PlainFieldControl(std::shared_ptr<PdfFieldHandle> handle, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::weak_ptr<PdfFieldHandle> _handle;
};

class PlainFieldControlFactory final : public FieldControlFactory {
public:
    QWidget* createSigningField(PdfFieldHandle& handle) override;
};

}  // namespace velmora::standalone
