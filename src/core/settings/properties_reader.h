// Reader of ".properties" texts: one "key=value" (or "key: value", or "key value") per logical line,
// "#" and "!" comment lines, a trailing backslash continues a line, and the escapes \t \n \r \f \\ \uXXXX
// plus a backslash before any other character standing for that character.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "core/utils/coded_exception.h"

namespace velmora {

class PropertiesException : public CodedException {
public:
    using CodedException::CodedException;
};

class Properties {
public:
    // Raises PropertiesException "PROPERTIES.PARSE" for a malformed \u escape.
    static Properties parse(const QString& text);

    bool contains(const QString& key) const;
    // The value of the key ("" when absent). A key given twice keeps its last value.
    QString value(const QString& key) const;
    // Keys in the order they first appear.
    QStringList keys() const;

private:
    QList<QPair<QString, QString>> _entries;
};

}  // namespace velmora
