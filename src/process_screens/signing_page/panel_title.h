// The title row of a floating panel of the signing page (the title item drawn as a row: its text and its
// close button), kept at its place in the panel's column and made again only when its translated text
// changes, as after a language switch; every other state leaves the row as it is.
#pragma once

#include <QString>

#include "process/command_bar/command_item.h"

class QBoxLayout;
class QWidget;

namespace velmora {
class MyCard;
}

namespace velmora::process {

// The white card with a thin grey border and a shadow that frames a floating panel's `content`, laid to
// fill `panel` and hidden until the panel shows; the panel lets the pointer through while it is closed.
MyCard* framePanel(QWidget* panel, QWidget* content, const QString& name);

class PanelTitle {
public:
    explicit PanelTitle(CommandItem item);

    // Makes the row and puts it into `column` at `index`; later, makes it again in its place when its
    // text changed.
    void refresh(QBoxLayout* column, int index = 0);

    const CommandItem& item() const { return _item; }
    QWidget* row() const { return _row; }

private:
    CommandItem _item;
    QWidget* _row = nullptr;
    QString _text;
};

}  // namespace velmora::process
