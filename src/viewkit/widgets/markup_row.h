// One result text drawn from its markup pieces (core/localization/result_markup.h): plain texts as labels in
// the given style, brand icons (30 px, green) and pictures (30 px high), and the buttons as transparent
// outlined tool buttons showing their icon or picture. A button's press hands its event name to the
// caller, which maps it to its own event; the caller ignores names it does not know.
#pragma once

#include <QWidget>
#include <functional>

#include "core/localization/result_markup.h"
#include "viewkit/widgets/my_text_style.h"

namespace velmora {

struct MarkupRowStyle {
    MyTextStyleData text;
    // Proportional line height of the plain texts (1.5 = 150 %).
    double lineHeight = 1.5;
    Qt::Alignment alignment = Qt::AlignHCenter;
    // Space before the first piece.
    int indent = 0;
    // A text keeps the width of its one line up to this; a longer one wraps.
    int wrapWidth = 560;
};

// A new row widget of the pieces; plain texts wrap inside the row's width.
QWidget* markupRow(const QList<MarkupPiece>& pieces, const MarkupRowStyle& style,
                   std::function<void(const QString& eventName)> onEvent, QWidget* parent = nullptr);

}  // namespace velmora
