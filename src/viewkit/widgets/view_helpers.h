// Small helpers the screens of both interfaces share: the translated text of a key, the plain lines that
// divide a panel's rows and the veil a modal card lies on.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPainter>
#include <QString>
#include <QWidget>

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

}  // namespace velmora
