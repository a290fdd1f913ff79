// Markup of the translated result texts.
#include "core/localization/result_markup.h"

namespace velmora {

// Cuts the text at each "||" and sorts every segment by its first characters alone; one that
// matches no prefix falls through to plain text, so no input is rejected.
QList<MarkupPiece> parseResultMarkup(const QString& text) {
    QList<MarkupPiece> pieces;
    if (text.isEmpty()) return pieces;
    const QStringList segments = text.split(QStringLiteral("||"));
    pieces.reserve(segments.size());
    for (const QString& segment : segments) {
        MarkupPiece piece;
        // The prefixes tested below are four characters with their colon: "ico:star" splits into
        // "ico:" and "star". A shorter segment matches none of them and is kept whole.
        const QString prefix = segment.left(4);
        const QString rest = segment.mid(4);
        if (segment.startsWith(QLatin1String("https://"))) {
            piece.kind = MarkupPiece::Kind::link;
            piece.value = segment;
        } else if (prefix == QLatin1String("ico:")) {
            piece.kind = MarkupPiece::Kind::icon;
            piece.value = rest;
        } else if (prefix == QLatin1String("img:")) {
            piece.kind = MarkupPiece::Kind::image;
            piece.value = rest;
        } else if (prefix == QLatin1String("ica:") || prefix == QLatin1String("ima:")) {
            piece.kind = prefix == QLatin1String("ica:") ? MarkupPiece::Kind::iconButton
                                                         : MarkupPiece::Kind::imageButton;
            // value() gives an empty string past the end of the list, so "ima:logo" becomes a
            // button with an empty event.
            const QStringList parts = rest.split(QLatin1Char(':'));
            piece.value = parts.value(0);
            piece.event = parts.value(1);
        } else {
            piece.value = segment;
        }
        pieces.append(piece);
    }
    return pieces;
}

}  // namespace velmora
