// Small helpers the screens of both interfaces share: the translated text of a key, the plain lines that
// divide a panel's rows, the veil a modal card lies on, and the choices of a question's card.
#pragma once

#include <QBoxLayout>
#include <QColor>
#include <QFrame>
#include <QList>
#include <QPainter>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <algorithm>

#include "core/localization/locale_service.h"

namespace velmora {

// The text of `key` in the language in force.
inline QString lt(const QString& key) {
    return LocaleService::translate(key);
}

inline QString lt(const char* key) {
    return LocaleService::translate(QString::fromLatin1(key));
}

// A line `height` high filled with `colour` by its style sheet.
inline QWidget* filledLine(QRgb colour, int height = 1) {
    auto* line = new QWidget;
    line->setFixedHeight(height);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(colour).name()));
    return line;
}

// A horizontal frame line drawn in `colour`, `height` high when given (its natural height otherwise).
inline QFrame* frameLine(QRgb colour, int height = 0) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    if (height > 0) line->setFixedHeight(height);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(colour).name()));
    return line;
}

// Fills the whole of `widget` with `colour` at `opacity` (0 to 1); called from its paint event.
inline void paintVeil(QWidget* widget, QRgb colour, qreal opacity) {
    QPainter painter(widget);
    QColor veil = QColor::fromRgba(colour);
    veil.setAlphaF(opacity);
    painter.fillRect(widget->rect(), veil);
}

// One choice of a question's card: a button named `name`, filled with `colour` or outlined in it.
inline QPushButton* choiceButton(const QString& name, QRgb colour, bool filled) {
    auto* made = new QPushButton;
    made->setObjectName(name);
    made->setCursor(Qt::PointingHandCursor);
    made->setMinimumHeight(36);
    made->setAutoDefault(false);
    const QString hex = QColor::fromRgba(colour).name();
    made->setStyleSheet(
        filled
            ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px;"
                             " padding: 0 18px; font-weight: 600; }")
                  .arg(hex)
            : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                             " border-radius: 4px; padding: 0 18px; font-weight: 600; }")
                  .arg(hex));
    return made;
}

// A question's card over `veil`, which covers its parent: at most `cardWidth` wide and `margin` from the
// veil's edges, centred; its `choices` (the shown ones of `buttons`) side by side when they fit inside the
// card's `padding`, else one under the other, each whole.
inline void placeQuestionCard(QWidget* veil, QWidget* card, QBoxLayout* choices,
                              const QList<QPushButton*>& buttons, int cardWidth, int margin, int padding) {
    if (!veil->parentWidget()) return;
    veil->setGeometry(veil->parentWidget()->rect());
    const int width = std::min(cardWidth, std::max(0, veil->width() - 2 * margin));
    int row = 0;
    for (const QPushButton* b : buttons)
        if (!b->isHidden()) row += b->sizeHint().width() + choices->spacing();
    choices->setDirection(row <= width - padding * 2 ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
    const int height =
        std::min(card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height(),
                 std::max(0, veil->height() - 2 * margin));
    card->setGeometry((veil->width() - width) / 2, (veil->height() - height) / 2, width, height);
}

}  // namespace velmora
