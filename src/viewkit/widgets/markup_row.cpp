// Result text row drawn from markup pieces.
#include "viewkit/widgets/markup_row.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_image.h"

namespace velmora {
namespace {

constexpr int kPieceSize = 30;

// Builds a label for one plain text. Rich text is used only to set the line height and colour, and
// pre-wrap keeps the text's own spaces and line breaks.
QLabel* textLabel(const QString& text, const MarkupRowStyle& style) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(style.text.font());
    // The text is shown as it stands: escaped, never read as markup of the label.
    label->setText(QStringLiteral("<p style=\"white-space:pre-wrap; line-height:%1%; color:%2;\">%3</p>")
                       .arg(qRound(style.lineHeight * 100))
                       .arg(style.text.color.name(QColor::HexRgb))
                       .arg(text.toHtmlEscaped()));
    label->setAlignment(style.alignment | Qt::AlignVCenter);
    // A word-wrapped label would otherwise take a narrow width and break short texts: it keeps the
    // width of its one line, up to the width the row gives its texts.
    const int line = QFontMetrics(label->font()).horizontalAdvance(text) + 8;
    // With wrapWidth 560, a text needing 120 pixels gets a minimum of 120 and stays on one line,
    // while one needing 700 gets 560 and wraps. A negative wrapWidth counts as 0.
    label->setMinimumWidth(std::min(line, std::max(0, style.wrapWidth)));
    return label;
}

// Makes the button for an iconButton or imageButton piece; any kind other than iconButton is
// treated as a picture. The piece's value serves both as the image key and as the accessible name.
QToolButton* pieceButton(const MarkupPiece& piece, std::function<void(const QString&)> onEvent) {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("MarkupButton"));
    button->setAccessibleName(piece.value);
    button->setCursor(Qt::PointingHandCursor);
    if (piece.kind == MarkupPiece::Kind::iconButton) {
        button->setIcon(MyIcon::toIcon(BrandImage::instance().getIcoByKey(piece.value), kPieceSize,
                                       QColor::fromRgba(palette::kGreen)));
        button->setIconSize(QSize(kPieceSize, kPieceSize));
    } else {
        const QString path = BrandImage::instance().getImgByKey(piece.value);
        const QPixmap pixmap = BrandImage::pixmap(path, 2);
        button->setIcon(BrandImage::icon(path));
        // Scales the width to the fixed height so that the picture keeps its proportions: 120 by
        // 60 becomes 60 by 30. A missing picture or one of zero height falls back to a square,
        // which also avoids dividing by zero.
        const int width = pixmap.isNull() || pixmap.height() == 0
                              ? kPieceSize
                              : qRound(double(pixmap.width()) * kPieceSize / pixmap.height());
        button->setIconSize(QSize(width, kPieceSize));
    }
    // Transparent and outlined; padding 8 left, 5 top, 10 right, 5 bottom.
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 1px solid %1;"
                                         " border-radius: 4px; padding: 5px 10px 5px 8px; }")
                              .arg(QColor::fromRgba(palette::kGreen).name()));
    // The lambda holds its own copies of the event name and the callback, because the piece is
    // only a reference and the button outlives this call. An empty callback makes the press do
    // nothing.
    const QString event = piece.event;
    QObject::connect(button, &QToolButton::clicked, button, [onEvent, event] {
        if (onEvent) onEvent(event);
    });
    return button;
}

}  // namespace

// Lays the pieces out from left to right in list order. The widgets are created without a parent;
// adding them to the row's layout makes the row their owner.
QWidget* markupRow(const QList<MarkupPiece>& pieces, const MarkupRowStyle& style,
                   std::function<void(const QString& eventName)> onEvent, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("MarkupRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(style.indent, 0, 0, 0);
    layout->setSpacing(4);
    const bool centred = style.alignment.testFlag(Qt::AlignHCenter);
    // This stretch and the one after the last piece share the free space equally, which centres
    // the pieces. Without it they start at the indent.
    if (centred) layout->addStretch();
    for (const MarkupPiece& piece : pieces) {
        switch (piece.kind) {
            case MarkupPiece::Kind::text:
            case MarkupPiece::Kind::link:  // result texts show an address as it stands
                // An empty text adds no label, since even an empty one would take up the layout's
                // spacing.
                if (!piece.value.isEmpty()) layout->addWidget(textLabel(piece.value, style));
                break;
            case MarkupPiece::Kind::icon:
                layout->addWidget(new MyIcon(BrandImage::instance().getIcoByKey(piece.value), kPieceSize,
                                             QColor::fromRgba(palette::kGreen)));
                break;
            case MarkupPiece::Kind::image:
                // The picture gets a box of 120 by 30, four times as wide as it is high.
                layout->addWidget(
                    new MyImage(BrandImage::instance().getImgByKey(piece.value), kPieceSize * 4, kPieceSize));
                break;
            case MarkupPiece::Kind::iconButton:
            case MarkupPiece::Kind::imageButton:
                layout->addWidget(pieceButton(piece, onEvent));
                break;
        }
    }
    layout->addStretch();
    return row;
}

}  // namespace velmora
