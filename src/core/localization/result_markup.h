// The markup of translated texts (result views, tour cards, the profile's brand text): a text is cut at
// every "||" into segments, each one inline piece: "ico:<key>" a brand icon, "img:<key>" a brand picture,
// "ica:<key>:<Event>" and "ima:<key>:<Event>" a button showing that icon or picture that sends the named
// event, "https://..." a web link, anything else plain text. Both interfaces' result views draw the pieces
// (viewkit/widgets/markup_row.h, where a link is plain text) and map the event names; the tour cards and
// the profile open links.
#pragma once

#include <QList>
#include <QString>

namespace velmora {

struct MarkupPiece {
    enum class Kind { text, icon, image, iconButton, imageButton, link };

    Kind kind = Kind::text;
    // The plain text, the icon / picture key, or the link's whole segment (its address).
    QString value;
    // The event name of a button ("" when the segment names none).
    QString event;

    bool isButton() const { return kind == Kind::iconButton || kind == Kind::imageButton; }
    bool operator==(const MarkupPiece&) const = default;
};

// The pieces of `text`, in order. Prefixes are matched at the very start of a segment, in lower case;
// nothing is trimmed; a button's further ":"-parts after the event name are ignored. An empty text gives
// no piece; empty segments between separators stay (as empty texts).
QList<MarkupPiece> parseResultMarkup(const QString& text);

}  // namespace velmora
