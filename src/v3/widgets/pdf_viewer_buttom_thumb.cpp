// The wizard button over a process document's viewer.
#include "v3/widgets/pdf_viewer_buttom_thumb.h"

#include <QMouseEvent>
#include <QPainter>

#include "helpers/pdf/pdf_viewer_controller.h"
#include "helpers/services/localizations/locale_service.h"
#include "helpers/theme/app_fonts.h"
#include "v3/logic/signer_bean.h"
#include "v3/logic/signing_conf_visible.h"

namespace velmora::process {
namespace {

// Draws a tappable label with a caption on it and reports taps through a callback. The constructor
// places the button and calls build(), which works out from the controller's readiness and the
// process settings whether it shows. That one flag then governs painting, mouse input and taps
// alike, so a change in those settings takes effect here only when build() runs again.
constexpr QRgb kGreen = 0xFF1E8B3C;
// The label shape pointing right, of the Material Icons font.
constexpr char32_t kLabelGlyph = 0xE892;

}  // namespace

PdfViewerButtomThumb::PdfViewerButtomThumb(PdfViewerController& controller, double topOffset, double angle,
                                           std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _controller(controller), _topOffset(topOffset), _angle(angle), _onTap(std::move(onTap)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setGeometry(0, qRound(_topOffset), kSide, kSide);
    build();
}

// Starts from hidden, so a controller that is not ready leaves the button off. The drive direction
// is handed over before driveArrowVisible is read, so that whatever the call changes there already
// counts.
void PdfViewerButtomThumb::build() {
    _shown = false;
    if (_controller.isReady()) {
        const ProcessConf& conf = SignerBean::instance().processConf;
        SigningConfVisible& visible = SigningConfVisible::instance();
        if (conf.fieldDrive) visible.setFieldDriveWay(conf.driveDirection);
        _shown = visible.driveArrowVisible && !conf.fieldJumping;
    }
    // Nothing of it is there while it does not show: no box and no tap target.
    setAttribute(Qt::WA_TransparentForMouseEvents, !_shown);
    update();
}

void PdfViewerButtomThumb::paintEvent(QPaintEvent*) {
    if (!_shown) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(0, 0, kSide, kSide);
    painter.save();
    // Moving the origin to the centre and back turns the glyph about its middle. QPainter turns
    // clockwise for positive degrees, so with the minus an _angle of 90 makes the right-pointing
    // label point up.
    painter.translate(box.center());
    painter.rotate(-_angle);
    painter.translate(-box.center());
    QFont glyph(AppFonts::family(QStringLiteral("MaterialIcons")));
    glyph.setPixelSize(kSide);
    painter.setFont(glyph);
    painter.setPen(QColor::fromRgba(kGreen));
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&kLabelGlyph, 1));
    // Drops the rotation, so the caption stays level whatever the angle.
    painter.restore();
    QFont label = font();
    label.setPixelSize(18);
    painter.setFont(label);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, LocaleService::translate(QStringLiteral("v3.command.wizard.sign.btm")));
}

// A release outside the button does nothing, so dragging off it cancels the tap; an empty callback
// is skipped.
void PdfViewerButtomThumb::mouseReleaseEvent(QMouseEvent* event) {
    if (_shown && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

QWidget* PdfViewerButtomThumbFactory::createWizardButton(PdfViewerController& controller, double topOffset,
                                                         double angle, std::function<void()> onTap) {
    // No parent is passed, so the caller has to give the button one or delete it.
    return new PdfViewerButtomThumb(controller, topOffset, angle, std::move(onTap));
}

}  // namespace velmora::process
