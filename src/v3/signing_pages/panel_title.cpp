#include "v3/signing_pages/panel_title.h"

#include <QBoxLayout>
#include <QWidget>

#include "v3/widgets/process_views.h"

namespace velmora::process {

PanelTitle::PanelTitle(CommandItem item) : _item(std::move(item)) {}

void PanelTitle::refresh(QBoxLayout* column, int index) {
    const QString text = _item.text();
    if (_row && text == _text) return;
    QWidget* row = titleModal(_item);
    if (_row) {
        // The old row may hold the close button of the press being handled: it leaves the panel now and
        // is deleted once the event loop is back.
        delete column->replaceWidget(_row, row);
        _row->hide();
        _row->setParent(nullptr);
        _row->deleteLater();
    } else {
        column->insertWidget(index, row);
    }
    _row = row;
    _text = text;
}

}  // namespace velmora::process
