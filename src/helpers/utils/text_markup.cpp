// Inline markup of translated texts.
#include "helpers/utils/text_markup.h"

namespace velmora {

namespace {

// Cuts a text at "||" and sorts the pieces by prefix, with this helper splitting the two button
// forms: "ica:pay:open" gives key "pay" and event "open". A missing part becomes an empty string.
MarkupPiece button(MarkupKind kind, const QString& piece) {
    const QStringList parts = piece.mid(4).split(QLatin1Char(':'));
    return {kind, piece, parts.value(0), parts.value(1)};
}

}  // namespace

QList<MarkupPiece> parseMarkup(const QString& text) {
    QList<MarkupPiece> pieces;
    // Empty parts are kept, so "a||" gives "a" and an empty text piece, and joining the raw values
    // with "||" restores the text.
    for (const QString& piece : text.split(QStringLiteral("||"))) {
        if (piece.startsWith(QLatin1String("https://"))) {
            pieces.append({MarkupKind::link, piece, {}, {}});
        } else if (piece.startsWith(QLatin1String("ico:"))) {
            pieces.append({MarkupKind::icon, piece, piece.mid(4), {}});
        } else if (piece.startsWith(QLatin1String("img:"))) {
            pieces.append({MarkupKind::image, piece, piece.mid(4), {}});
        } else if (piece.startsWith(QLatin1String("ica:"))) {
            pieces.append(button(MarkupKind::iconButton, piece));
        } else if (piece.startsWith(QLatin1String("ima:"))) {
            pieces.append(button(MarkupKind::imageButton, piece));
        } else {
            pieces.append({MarkupKind::text, piece, {}, {}});
        }
    }
    return pieces;
}

}  // namespace velmora
