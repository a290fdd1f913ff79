// The wizard button over a process document's viewer.
#include "process_screens/viewer_overlays/pdf_viewer_buttom_thumb.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/brand/app_fonts.h"
#include "core/localization/locale_service.h"
#include "core/pdf/pdf_viewer_controller.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_bloc.h"
#include "process/fields/field_service.h"
#include "viewkit/widgets/bloc_provider.h"

namespace velmora::process {
namespace {

// The label shape pointing right, of the Material Icons font.
constexpr char32_t kLabelGlyph = 0xE892;
// The text on it: its size, the smallest it is made to fit, and the room kept on each side.
constexpr int kLabelSize = 18;
constexpr int kLabelSmallest = 8;
constexpr double kLabelPadding = 3;

}  // namespace

PdfViewerButtomThumb::PdfViewerButtomThumb(PdfViewerController& controller, double topOffset, double angle,
                                           std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      _controller(controller),
      _topOffset(topOffset),
      _angle(angle),
      _onTap(std::move(onTap)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setGeometry(0, qRound(_topOffset), kSide, kSide);
    build();
}

void PdfViewerButtomThumb::build() {
    _shown = false;
    if (_controller.isReady()) {
        const ProcessConf& conf = SignerBean::instance().processConf;
        SigningConfVisible& visible = SigningConfVisible::instance();
        if (conf.fieldDrive) visible.setFieldDriveWay(conf.driveDirection);
        _shown = visible.driveArrowVisible && !conf.fieldJumping;
    }
    // Nothing of it is there while it does not show: no box, no tap target and no Tab stop.
    setAttribute(Qt::WA_TransparentForMouseEvents, !_shown);
    setFocusPolicy(_shown ? Qt::TabFocus : Qt::NoFocus);
    setAccessibleName(_shown ? LocaleService::translate(QStringLiteral("v3.command.wizard.sign.btm"))
                             : QString());
    update();
}

void PdfViewerButtomThumb::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchController();
}

void PdfViewerButtomThumb::watchController() {
    if (_watching) return;
    auto bloc = lookupBloc<SignerBloc>(this);
    if (!bloc) return;
    _watching = true;
    new StateApplier(
        bloc.get(), [this] { build(); }, this);
}

void PdfViewerButtomThumb::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (_shown && _onTap && !event->isAutoRepeat() &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        FieldService::instance().keyboardFocus.followSelection();
        _onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PdfViewerButtomThumb::paintEvent(QPaintEvent*) {
    if (!_shown) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(0, 0, kSide, kSide);
    painter.save();
    painter.translate(box.center());
    painter.rotate(-_angle);
    painter.translate(-box.center());
    QFont glyph(AppFonts::family(QStringLiteral("MaterialIcons")));
    glyph.setPixelSize(kSide);
    painter.setFont(glyph);
    painter.setPen(QColor::fromRgba(palette::kGreen));
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&kLabelGlyph, 1));
    painter.restore();
    // The text lies across the label shape, which turned upright is narrower than its glyph box: a word
    // wider than the shape (a language's longer word) gets a smaller size, so it stays on the shape.
    QPainterPath outline;
    outline.addText(QPointF(0, 0), glyph, QString::fromUcs4(&kLabelGlyph, 1));
    const QRectF shape = outline.boundingRect();
    const double radians = qDegreesToRadians(_angle);
    const double across =
        std::abs(shape.width() * std::cos(radians)) + std::abs(shape.height() * std::sin(radians));
    const double room = across - 2 * kLabelPadding;
    const QString text = LocaleService::translate(QStringLiteral("v3.command.wizard.sign.btm"));
    QFont label = font();
    label.setPixelSize(kLabelSize);
    const double wide = QFontMetricsF(label).horizontalAdvance(text);
    if (wide > room && room > 0)
        label.setPixelSize(std::max(kLabelSmallest, int(std::floor(kLabelSize * room / wide))));
    painter.setFont(label);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

void PdfViewerButtomThumb::mouseReleaseEvent(QMouseEvent* event) {
    if (_shown && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

QWidget* PdfViewerButtomThumbFactory::createWizardButton(PdfViewerController& controller, double topOffset,
                                                         double angle, std::function<void()> onTap) {
    return new PdfViewerButtomThumb(controller, topOffset, angle, std::move(onTap));
}

}  // namespace velmora::process
