// The inline markup of translated texts shown in cards and result views: a text is cut at every "||" into
// pieces, in order, and each piece says by its beginning what it shows. Prefixes are matched at the very
// start of a piece and in lower case; nothing is trimmed. Which kinds a view draws is the view's choice:
// a view without links shows a link piece as text (`raw`), one without buttons shows a button piece as text.
#pragma once

#include <QList>
#include <QString>

namespace velmora {

enum class MarkupKind {
    text,         // anything else
    link,         // "https://..." (the whole piece is the address)
    icon,         // "ico:<key>": the brand icon of the key
    image,        // "img:<key>": the brand picture of the key
    iconButton,   // "ica:<key>:<event>": a button with the brand icon of the key
    imageButton,  // "ima:<key>:<event>": a button with the brand picture of the key
};

struct MarkupPiece {
    MarkupKind kind = MarkupKind::text;
    QString raw;        // the piece as it stands in the text
    QString key;        // icons, pictures and buttons: the key after the prefix (buttons: before the next ":")
    QString eventName;  // buttons: the second ":"-part of the rest ("" when none); further parts are ignored

    bool operator==(const MarkupPiece&) const = default;
};

// The pieces of `text`; an empty text gives one empty text piece.
QList<MarkupPiece> parseMarkup(const QString& text);

}  // namespace velmora
