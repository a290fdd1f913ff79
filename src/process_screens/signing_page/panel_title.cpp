/*
 * Keeps a panel's title row up to date and frames a panel's content in a bordered card. The first
 * refresh() inserts the row at the given index; later calls swap it in place, and only when the
 * entry's text has changed. framePanel() leaves the card hidden and the panel transparent to the
 * mouse, so the caller must undo both to open it.
 */
#include "process_screens/signing_page/panel_title.h"

#include <QBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "process_screens/shared_views/process_views.h"
#include "viewkit/widgets/my_container.h"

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

MyCard* framePanel(QWidget* panel, QWidget* content, const QString& name) {
    auto* card = new MyCard({.child = content,
                             .paddingAll = 0,
                             .color = QColor(Qt::white),
                             .borderRadiusAll = 0,
                             .bordered = true,
                             .border = MyBorder{1, QColor::fromRgba(CommandColors::disabled)},
                             .shadow = MyShadow(2)});
    card->setObjectName(name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    card->hide();
    panel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    return card;
}

}  // namespace velmora::process
