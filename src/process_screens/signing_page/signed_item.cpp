// Rows of the signed-fields drawer.
#include "process_screens/signing_page/signed_item.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "core/brand/abstract_color.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "process/command_bar/command_item.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/fields/field_bean.h"
#include "process_screens/shared_views/process_views.h"
#include "signatures/cms/signature_exception.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/my_text_style.h"

namespace velmora::process {

namespace {

// Shows a signature as a row that is painted by hand, and a failure as a row laid out from an icon
// and a wrapping label. The signature row works out its name and verification result once, in the
// constructor, and paints from those, while hover and selection are looked at in every paint. A
// left click or a key accepted by the row helper runs the same callback. The widths here divide
// the painted row into icon, name and result, so changing one moves its neighbours.
constexpr int kIconSize = 22;
constexpr int kPadding = 4;
constexpr int kGap = 6;
constexpr int kResultWidth = 26;
constexpr int kFadeWidth = 24;

// Used both to draw the name and to measure it, so that the decision to fade matches the text as
// drawn.
QFont nameFont() {
    return MyTextStyle::bodyMedium().font();
}

}  // namespace

// Whatever is neither "S" nor "F" comes out orange, including the "NV" the constructor sets when
// there is no verification.
QRgb SignedItem::resultColor(const QString& result) {
    if (result == QLatin1String("S")) return CommandColors::green;
    if (result == QLatin1String("F")) return palette::kDarkRed;
    return palette::kOrange;
}

// The arguments are moved into the members first, so the body must read `_signature` and not the
// emptied parameter. A verification that changes later does not reach this row, because its result
// is taken only here.
SignedItem::SignedItem(DocumentSignature signature, std::shared_ptr<FieldBean> field, int width,
                       std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _signature(std::move(signature)), _field(std::move(field)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("SignedItem"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Without a focus policy the row could not get the keyboard, and keyPressEvent() would not be
    // reached by Tab or a click.
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(width);
    const CertChain cert = _signature.getCert();
    _result = _signature.verification ? _signature.verification->checkResult(cert) : QStringLiteral("NV");
    _name = _signature.getSignerName();
    // The name is painted and not held by a label, so assistive tools can learn it only from here.
    setAccessibleName(_name);
    static const Logger logger(QStringLiteral("SignedItem"));
    VLOG_FINE(logger, QStringLiteral("SIGNED.ITEM ") + cert.serialNumber.value_or(QString()) +
                          QStringLiteral("|") + cert.subjectSerialNumber.value_or(QString()) +
                          QStringLiteral("|") + cert.subjectDN.value_or(QString()) + QStringLiteral("  |  ") +
                          _result + QStringLiteral("|"));
}

// A signature without a field counts as not selected.
bool SignedItem::selected() const {
    return _field && _field->isSelected();
}

void SignedItem::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    _hovered = true;
    update();
}

void SignedItem::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    _hovered = false;
    update();
}

void SignedItem::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Qt sends the release to the row that was pressed even when the pointer has left it, so the
    // position is tested: dragging off the row before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void SignedItem::keyPressEvent(QKeyEvent* event) {
    if (rowKeyPressed(this, event, _onTap)) return;
    // The base class ignores a key it has no use for, which lets it travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}

void SignedItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The selection changes outside the row: it is read at every paint.
    const bool isSelected = selected();
    if (isSelected || _hovered) painter.fillRect(rect(), QColor(0, 103, 132, 20));
    if (isSelected) {
        QColor border = QColor::fromRgba(CommandColors::green);
        border.setAlphaF(0.5);
        painter.setPen(QPen(border, 2));
        // The pen is 2 wide and centred on its line, so moving the rectangle in by 1 keeps the
        // whole stroke inside the row instead of having its outer half cut off.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    const QRect iconRect(kPadding, (height() - kIconSize) / 2, kIconSize, kIconSize);
    MyIcon::toIcon(SigningConfCommand::signedFieldsIcon(), kIconSize, QColor::fromRgba(CommandColors::green),
                   devicePixelRatioF())
        .paint(&painter, iconRect);

    // The signer's name on one line; a name too long for the row fades out at its end.
    const int nameLeft = iconRect.right() + 1 + kGap;
    // The name gets what the icon and result leave: in a row 300 wide it starts at 4 + 22 + 6 = 32
    // and has 300 - 32 - 26 - 4 = 238. A row too narrow gives 0, and the name is skipped.
    const QRect nameRect(nameLeft, 0, std::max(0, width() - nameLeft - kResultWidth - kPadding), height());
    if (nameRect.width() > 0) {
        const qreal ratio = devicePixelRatioF();
        // The name is drawn on an image of its own because the fade erases what lies under it,
        // which on the row itself would include the hover and selection background. The size is in
        // device pixels: 238 wide at a ratio of 2 makes 476, which keeps the text sharp.
        QImage text(nameRect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        text.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels until it is filled.
        text.fill(Qt::transparent);
        QPainter textPainter(&text);
        textPainter.setFont(nameFont());
        textPainter.setPen(palette().color(QPalette::WindowText));
        textPainter.drawText(QRect(QPoint(0, 0), nameRect.size()), Qt::AlignLeft | Qt::AlignVCenter, _name);
        if (QFontMetrics(nameFont()).horizontalAdvance(_name) > nameRect.width()) {
            QLinearGradient fade(nameRect.width() - kFadeWidth, 0, nameRect.width(), 0);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            // DestinationIn keeps the text drawn so far in proportion to the gradient's alpha, so
            // the black has no effect on its colour. With 238 to fill, the name is whole up to 214
            // and gone at 238.
            textPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            textPainter.fillRect(QRect(nameRect.width() - kFadeWidth, 0, kFadeWidth, nameRect.height()),
                                 fade);
        }
        textPainter.end();
        painter.drawImage(nameRect.topLeft(), text);
    }

    // The verification result, so that a signature that failed its checks never passes for a good one.
    QFont resultFont = MyTextStyle::bodySmall().font();
    resultFont.setBold(true);
    painter.setFont(resultFont);
    painter.setPen(QColor::fromRgba(resultColor(_result)));
    // The fixed width at the right edge lines up the results of rows of equal width, however long
    // their names are.
    painter.drawText(QRect(width() - kResultWidth - kPadding, 0, kResultWidth, height()), Qt::AlignCenter,
                     _result);
}

QString SignedFailureItem::text(const SignatureException& failure) {
    const QString code = failure.code();
    // These codes have a message of their own, found by adding the code to the key, as in
    // "v3.signed.failure.PDF.READ"; any other code gets the general message, so no key is built
    // from it.
    if (code == QLatin1String("PDF.PASSWORD") || code == QLatin1String("PDF.READ"))
        return LocaleService::translate(QStringLiteral("v3.signed.failure.") + code);
    return LocaleService::translate(QStringLiteral("v3.signed.failure.default"));
}

SignedFailureItem::SignedFailureItem(const SignatureException& failure, int width, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SignedFailureItem"));
    setFixedWidth(width);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, 2, kPadding, 2);
    row->setSpacing(kGap);
    const IconGlyph warning{IconGlyph::Font::materialIcons, 0xE002, IconGlyph::Variant::regular};
    // Aligned to the top, the icon stays beside the first line when the message wraps.
    row->addWidget(new MyIcon(warning, kIconSize, QColor::fromRgba(CommandColors::darkRed)), 0, Qt::AlignTop);
    auto* label = new MyText(text(failure), MyTextType::bodySmall,
                             {.color = QColor::fromRgba(CommandColors::darkRed), .softWrap = true});
    label->setObjectName(QStringLiteral("SignedFailureText"));
    row->addWidget(label, 1);
}

}  // namespace velmora::process
