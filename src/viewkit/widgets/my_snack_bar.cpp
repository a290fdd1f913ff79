// Floating message bars.
#include "viewkit/widgets/my_snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "core/brand/brand_image.h"
#include "core/utils/clock.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"

namespace velmora {

namespace {

// Keeps at most one registered message bar per window by storing a pointer to it in a dynamic
// property of that window. Showing a bar first dismisses the registered one, then builds and
// registers its successor. The bar follows the window's resizes through an event filter and goes
// away through dismiss, whether its timer runs out, its close button is clicked or another bar
// replaces it.
constexpr const char* kBarProperty = "velmoraSnackBar";
constexpr int kMargin = 16;

}  // namespace

MySnackBar* MySnackBar::current(QWidget* context) {
    if (!context) return nullptr;
    QWidget* window = context->window();
    // An unset property yields a null pointer, which the cast passes on as no bar.
    return qobject_cast<MySnackBar*>(window->property(kBarProperty).value<QObject*>());
}

void MySnackBar::hideCurrent(QWidget* context) {
    if (MySnackBar* bar = current(context)) bar->dismiss();
}

// Needs a context, unlike current and hideCurrent, which accept null.
MySnackBar* MySnackBar::show(QWidget* context, MySnackBarOptions options) {
    hideCurrent(context);
    QWidget* window = context->window();
    auto* bar = new MySnackBar(window, std::move(options));
    window->setProperty(kBarProperty, QVariant::fromValue<QObject*>(bar));
    // The static show of this class hides the inherited one, so the base has to be named.
    bar->QWidget::show();
    bar->raise();
    return bar;
}

MySnackBar::MySnackBar(QWidget* window, MySnackBarOptions options)
    : QWidget(window), _options(std::move(options)) {
    setObjectName(QStringLiteral("MySnackBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 6, 6);
    row->setSpacing(8);
    auto* text = new MyText(_options.text, MyTextType::bodyMedium,
                            {.color = _options.textColor, .textAlign = Qt::AlignCenter, .softWrap = true});
    text->setAccessibleName(_options.text);
    row->addWidget(text, 1);
    if (_options.showCloseIcon) {
        auto* close = new QToolButton;
        close->setObjectName(QStringLiteral("MySnackBarClose"));
        close->setIcon(MyIcon::toIcon(BrandImage::instance().iconClose, 20, _options.textColor));
        close->setIconSize(QSize(20, 20));
        close->setAutoRaise(true);
        close->setCursor(Qt::PointingHandCursor);
        close->setToolTip(QStringLiteral("Close"));
        close->setAccessibleName(QStringLiteral("Close"));
        close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        connect(close, &QToolButton::clicked, this, &MySnackBar::dismiss);
        row->addWidget(close, 0, Qt::AlignVCenter);
        _close = close;
    }
    // The width must be set before place, which computes the height and the centring from it.
    setFixedWidth(_options.width);
    window->installEventFilter(this);
    place();
    _timer = Clock::instance().createTimer();
    _timer->onTimeout = [this] { dismiss(); };
    _timer->start(_options.durationMs, false);
}

// Defined here because destroying the unique_ptr needs the complete ClockTimer type, which the
// header only declares.
MySnackBar::~MySnackBar() {
    if (_timer) _timer->stop();
}

void MySnackBar::dismiss() {
    if (_timer) _timer->stop();
    QWidget* window = parentWidget();
    // Clears the entry only while it still names this bar, so a successor's registration survives.
    if (window && window->property(kBarProperty).value<QObject*>() == this)
        window->setProperty(kBarProperty, QVariant());
    hide();
    // Deletion waits for the event loop, since the call may come from the bar's own button or
    // timer, which would otherwise be destroyed while still running.
    deleteLater();
}

void MySnackBar::place() {
    QWidget* window = parentWidget();
    if (!window) return;
    // A text that wraps is as high as its lines at the bar's width, not at the width it would like.
    const int height = qMax(
        48, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height());
    resize(width(), height);
    // In a 1000 x 700 window a 400 x 48 bar lands at (300, 636).
    move((window->width() - width()) / 2, window->height() - height - kMargin);
}

bool MySnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void MySnackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The translucent background leaves the window visible outside the rounded corners.
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(path, _options.backgroundColor);
}

}  // namespace velmora
