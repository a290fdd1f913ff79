// What a drop of files from the desktop hands over: the dropped local files and where they were dropped.
#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

namespace velmora::standalone {

struct DropDetails {
    QStringList files;
    QPointF position;

    // "DropDetails(<x>, <y>: <files joined by ", ">)", for the logs.
    QString toString() const {
        return QStringLiteral("DropDetails(%1, %2: %3)")
            .arg(position.x())
            .arg(position.y())
            .arg(files.join(QStringLiteral(", ")));
    }
};

}  // namespace velmora::standalone
