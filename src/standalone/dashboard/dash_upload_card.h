// The dashboard's upload cards: their kinds and the content of one card.
#pragma once

#include <QString>

#include "core/brand/abstract_image.h"

namespace velmora::standalone {

enum class DashUploadCardType { sign, send, verify };

// Titles, action label and icon of one card; made only by `generic`.
class DashUploadCard {
public:
    static DashUploadCard generic(DashUploadCardType type, double height);

    DashUploadCardType type = DashUploadCardType::sign;
    double height = 0;
    const QString& title() const { return _title; }
    const QString& subTitle() const { return _subTitle; }
    const QString& actionLabel() const { return _actionLabel; }
    const IconGlyph& icon() const { return _icon; }

private:
    QString _title;
    QString _subTitle;
    QString _actionLabel;
    IconGlyph _icon;
};

}  // namespace velmora::standalone
