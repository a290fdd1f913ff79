// The guided-tour overlay and its card.
#include "viewkit/tour/guided_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <array>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/result_markup.h"
#include "core/utils/clock.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"

namespace velmora {

namespace {

// Draws a dimmed overlay with a hole around one target widget per step, and places a card beside
// it. showFrom starts a run and resolve picks the next step whose target can be seen; next drops
// the card and lets a timer call resolve again after the transition. While no card is up _step is
// -1, and _pending holds the step to come during a transition. Presses are reported to the owner's
// onPress, by the event filter for the card and by mousePressEvent for the rest. A run ends in
// close, which restores the focus and emits finished.
const char* const kRoleProperty = "guidedTourRole";
constexpr int kFramePadding = 6;
// Measured from the highlight, which already includes its padding, to the card's frame.
constexpr int kCardGap = 12;

// The frame around a card: the tour's colour with rounded corners; presses on it count as card presses.
class CardFrame : public QWidget {
public:
    CardFrame(QColor color, qreal radius, QWidget* parent)
        : QWidget(parent), _color(color), _radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
        painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
    }
    // Accepting the press stops it from travelling on to the tour, whose mousePressEvent would
    // report it as a press on the highlight or the dimmed page.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    QColor _color;
    qreal _radius;
};

// The white card itself.
class CardBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

// The step text: rich text with inline links, icons and pictures; a press on a link opens it at once.
class CardText : public QTextBrowser {
public:
    // The browser must not follow links itself, so both kinds of opening are off and
    // mousePressEvent passes the address to onLink. The viewport is left unfilled so that the
    // white card shows through.
    explicit CardText(std::function<void(const QString&)> onLink) : _onLink(std::move(onLink)) {
        setObjectName(QStringLiteral("GuidedTourText"));
        setFrameShape(QFrame::NoFrame);
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    }
    // Acts on the press, not the release. A press beside a link is ignored, so Qt hands it to the
    // parent widgets, where the card body accepts it.
    void mousePressEvent(QMouseEvent* event) override {
        const QString address = anchorAt(event->position().toPoint());
        if (!address.isEmpty() && _onLink) {
            event->accept();
            _onLink(address);
            return;
        }
        event->ignore();
    }
    // The base class handles a link click on release; skipping it keeps a link that already acted
    // on the press from being handled again.
    void mouseReleaseEvent(QMouseEvent* event) override { event->ignore(); }
    void setTopMargin(int top) { setViewportMargins(0, top, 0, 0); }

private:
    std::function<void(const QString&)> _onLink;
};

// Turns the step markup into HTML and registers its pictures in the given document under generated
// names. The result therefore has to be set on that same document, or the image names lead
// nowhere.
QString htmlOf(const QString& text, double pixelSize, QTextDocument* document) {
    const auto pieces = parseResultMarkup(text);
    QString html = QStringLiteral("<div align=\"center\" style=\"line-height:150%;\">");
    int images = 0;
    for (const MarkupPiece& piece : pieces) {
        switch (piece.kind) {
            case MarkupPiece::Kind::link:
                // The three-argument form of arg fills the places in one pass, so a percent sign
                // followed by a digit in an address is left as it is. The address also serves as
                // the visible text.
                html += QStringLiteral(
                            "<a href=\"%1\" style=\"color:%3; font-weight:700; font-size:18px;"
                            " text-decoration:none;\">%2</a>")
                            .arg(piece.value.toHtmlEscaped(), piece.value.toHtmlEscaped(),
                                 QColor::fromRgba(palette::kGreen).name());
                break;
            case MarkupPiece::Kind::icon: {
                const QString name = QStringLiteral("tour-image-%1").arg(images++);
                const QIcon icon = MyIcon::toIcon(BrandImage::instance().getIcoByKey(piece.value), 30,
                                                  QColor::fromRgba(palette::kGreen));
                // Rendered at a device pixel ratio of 2, so up to 60x60 pixels are shown in a
                // 30x30 box and stay sharp on dense screens.
                document->addResource(QTextDocument::ImageResource, QUrl(name),
                                      icon.pixmap(QSize(30, 30), 2));
                html += QStringLiteral(
                            "<img src=\"%1\" width=\"30\" height=\"30\" style=\"vertical-align:middle;\">")
                            .arg(name);
                break;
            }
            case MarkupPiece::Kind::image: {
                const QPixmap picture =
                    BrandImage::pixmap(BrandImage::instance().getImgByKey(piece.value), 2);
                // A picture that cannot be loaded is left out of the text, and no name is used up
                // for it.
                if (picture.isNull()) break;
                const QString name = QStringLiteral("tour-image-%1").arg(images++);
                document->addResource(QTextDocument::ImageResource, QUrl(name), picture);
                // Height is fixed at 30 and the width follows the proportions: an 80x40 picture
                // becomes 60 wide.
                const int width = qRound(30.0 * picture.width() / qMax(1, picture.height()));
                html += QStringLiteral(
                            "<img src=\"%1\" width=\"%2\" height=\"30\" style=\"vertical-align:middle;\">")
                            .arg(name)
                            .arg(width);
                break;
            }
            default: {
                // Cards have no buttons: a button segment is shown as it was written.
                QString shown = piece.value;
                if (piece.isButton())
                    shown = (piece.kind == MarkupPiece::Kind::iconButton ? QStringLiteral("ica:")
                                                                         : QStringLiteral("ima:")) +
                            piece.value +
                            (piece.event.isEmpty() ? QString() : QLatin1Char(':') + piece.event);
                // The escaped text goes in last; put in earlier, a "%2" inside it would be taken
                // as a placeholder.
                html += QStringLiteral(
                            "<span style=\"color:#235789; font-weight:400; font-size:%1px;\">%2</span>")
                            .arg(pixelSize)
                            .arg(shown.toHtmlEscaped());
                break;
            }
        }
    }
    return html + QStringLiteral("</div>");
}

// The role is kept in two places: as a property, which cardPress reads to name a press, and in the
// object name, by which pressControl and takeFocus find the button. Both must keep matching.
MyButton* iconButton(const IconGlyph& glyph, int size, QColor color, const QString& role,
                     std::function<void()> act) {
    auto* button = new MyButton(
        {.buttonType = MyButtonType::text, .onPressed = [] {}, .child = new MyIcon(glyph, size, color)});
    GuidedTour::setRole(button, role);
    button->setObjectName(QStringLiteral("GuidedTour:") + role);
    button->setCursor(Qt::PointingHandCursor);
    // The action hangs on the pressed signal, so it runs when the mouse goes down.
    // QAbstractButton::click emits that signal too, which is how pressControl triggers the same
    // action from the keyboard.
    if (act) QObject::connect(button, &QAbstractButton::pressed, button, std::move(act));
    return button;
}

}  // namespace

// The tour starts hidden and waits for showFrom. With a parent it covers the parent's whole area
// and watches it for resizes.
GuidedTour::GuidedTour(GuidedTourOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("GuidedTour"));
    // The tour takes the keyboard while it shows; the card's controls show the focus, the dimmed page
    // does not.
    setFocusPolicy(Qt::StrongFocus);
    setProperty("focusRing", false);
    _transition = Clock::instance().createTimer();
    _transition->onTimeout = [this] {
        const int from = _pending;
        // Cleared before resolve runs, because a stepShown handler may call next, which prefers a
        // pending step over the shown one when it counts on.
        _pending = -1;
        if (from >= 0) resolve(from);
    };
    hide();
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

// The callbacks of both timers capture this, so they are stopped before the members go away.
GuidedTour::~GuidedTour() {
    if (_transition) _transition->stop();
    stopPulse();
}

void GuidedTour::startPulse() {
    // A period of zero or less means no pulse; this check also protects the division and remainder
    // in pulsePhase.
    if (!_options.pulse || _options.pulsePeriodMs <= 0) return;
    _pulseStart = Clock::instance().nowMs();
    _pulse = Clock::instance().createTimer();
    // About 25 frames a second, repainting only around the highlighted area.
    _pulse->onTimeout = [this] {
        // The 4 extra pixels leave room for the width of the ring's pen outside its largest
        // spread.
        const int reach = kPulseSpread + 4;
        update(highlight().adjusted(-reach, -reach, reach, reach));
    };
    _pulse->start(40, true);
}

void GuidedTour::stopPulse() {
    if (_pulse) _pulse->stop();
    _pulse.reset();
}

// Gives the position within the current pulse, from 0 up to but not including 1, or -1 when
// nothing pulses. With a period of 1600 ms, 2000 ms after the start gives 400 / 1600 = 0.25. The
// lower bound of 0 covers a clock that was set back.
double GuidedTour::pulsePhase() const {
    if (!_pulse || _step < 0) return -1;
    const qint64 elapsed = std::max<qint64>(0, Clock::instance().nowMs() - _pulseStart);
    return double(elapsed % _options.pulsePeriodMs) / _options.pulsePeriodMs;
}

void GuidedTour::setRole(QWidget* control, const QString& role) {
    control->setProperty(kRoleProperty, role);
}

void GuidedTour::showFrom(int step) {
    // A transition still running from before would otherwise replace the requested step when it
    // times out.
    _transition->stop();
    _pending = -1;
    if (parentWidget()) setGeometry(parentWidget()->rect());
    QWidget* focus = QApplication::focusWidget();
    // Remembered at the start of a run, not on a restart, and not if the focus is already inside
    // the tour, since close has to return it to the page.
    if (!_showing && focus != this && !isAncestorOf(focus)) _focusBefore = focus;
    // Must be set before resolve: if no step can be shown, resolve calls close, which emits
    // finished only while this is true.
    _showing = true;
    // Shown before resolve, because takeFocus picks the next button only if it is visible, and a
    // child is not visible while its parent is hidden.
    show();
    raise();
    resolve(step);
}

void GuidedTour::next() {
    if (!_showing) return;
    // During a transition the count goes on from the pending step. With three steps, a call on
    // step 1 makes 2 pending, and a second call before the timeout gives 3 and closes the tour.
    const int from = (_pending >= 0 ? _pending : _step) + 1;
    if (from >= _options.stepCount) {
        close();
        return;
    }
    dropCard();
    // Without a step there is no highlight, so the page is dimmed as a whole until the timer calls
    // resolve.
    _step = -1;
    _pending = from;
    _transition->start(_options.transitionMs, false);
    update();
}

// May be called at any time; when no run is showing it just clears the state and emits nothing.
void GuidedTour::close() {
    _transition->stop();
    _pending = -1;
    dropCard();
    _step = -1;
    hide();
    if (_showing) {
        // Cleared before the focus moves and finished is emitted, so a nested close does not emit
        // a second time and a handler can start a new run.
        _showing = false;
        if (_focusBefore && _focusBefore->isVisible()) _focusBefore->setFocus(Qt::OtherFocusReason);
        _focusBefore = nullptr;
        Q_EMIT finished();
    }
}

void GuidedTour::keyPressEvent(QKeyEvent* event) {
    QString role;
    if (event->key() == Qt::Key_Escape)
        role = QStringLiteral("close");
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Right)
        role = QStringLiteral("next");
    if (role.isEmpty() || !_showing) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // During the transition between two steps the key goes on from the step that comes.
    if (_step < 0) {
        if (role == QLatin1String("close")) close();
        return;
    }
    pressControl(role);
}

void GuidedTour::pressControl(const QString& role) {
    // onPress may move the tour on or close it. Comparing this copy with _frame afterwards shows
    // whether the card is still the one the key was meant for.
    const QPointer<QWidget> frame = _frame;
    QPointer<QAbstractButton> control =
        _frame ? _frame->findChild<QAbstractButton*>(QStringLiteral("GuidedTour:") + role) : nullptr;
    // As a click: the owner hears of the press first, then the control acts, unless the press already
    // took the card away.
    if (_options.onPress) _options.onPress(_step, {GuidedTourArea::card, role, {}});
    if (control && frame && frame == _frame)
        control->click();
    else if (!control && role == QLatin1String("close"))
        close();
    else if (!control)
        next();
}

// Qt hands Tab from a child up to its parents, so this also runs while a card control has the
// focus. It keeps the focus circling inside the card; with nothing to focus it returns true, so
// the focus does not slip to the page behind.
bool GuidedTour::focusNextPrevChild(bool next) {
    if (!_showing || !_frame) return QWidget::focusNextPrevChild(next);
    QList<QWidget*> stops;
    for (QWidget* w : _frame->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) stops << w;
    if (stops.isEmpty()) return true;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    // Adding size - 1 steps back without going negative: from stop 0 of 3, (0 + 2) % 3 gives 2. A
    // focus outside the list goes to the first stop.
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : stops.size() - 1)) % stops.size();
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Prefers the next button; without a visible one the tour itself takes the focus, so that
// keyPressEvent still receives the keys.
void GuidedTour::takeFocus() {
    QWidget* control = _frame ? _frame->findChild<QWidget*>(QStringLiteral("GuidedTour:next")) : nullptr;
    if (control && control->isVisible())
        control->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// Shows the first step at or after from whose target exists, is visible and lies in the tour's
// window. If steps 0 and 1 have hidden targets, showFrom(0) shows step 2; if none is left, the
// tour closes.
void GuidedTour::resolve(int from) {
    dropCard();
    _step = -1;
    for (int step = std::max(0, from); step < _options.stepCount; ++step) {
        QWidget* target = _options.target ? _options.target(step) : nullptr;
        if (!target || !target->isVisible() || target->window() != window()) continue;
        _step = step;
        _frame = new CardFrame(_options.frameColor, _options.frameRadius, this);
        _frame->setObjectName(QStringLiteral("GuidedTourFrame"));
        // The builder hands over a card that already has its final size. The frame becomes its
        // parent and deletes it along with itself.
        _card = _options.buildCard ? _options.buildCard(step) : new QWidget;
        _card->setParent(_frame);
        _card->move(kFramePadding, kFramePadding);
        // setParent hides a widget, so the card needs its own show call.
        _card->show();
        // The padding counts on both sides: a 300x200 card gets a 312x212 frame.
        _frame->resize(_card->width() + 2 * kFramePadding, _card->height() + 2 * kFramePadding);
        // Has to follow setParent, since it reaches the card's widgets as children of the frame.
        // Widgets added to the card later are not watched.
        watchPresses(_frame);
        placeCard();
        _frame->show();
        startPulse();
        takeFocus();
        update();
        // Emitted last, followed by a return, so a handler may call next or close without this
        // loop carrying on over the changed state.
        Q_EMIT stepShown(step);
        return;
    }
    close();
}

void GuidedTour::dropCard() {
    stopPulse();
    // The keyboard stays with the tour while the card goes (Escape still ends it between two steps).
    if (_frame && _frame->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
    if (_frame) {
        _frame->hide();
        // Deletion is deferred because this can run inside a signal from one of the card's own
        // buttons.
        _frame->deleteLater();
    }
    _frame = nullptr;
    _card = nullptr;
}

// Worked out anew from the target's present position, going through global coordinates because the
// target need not be a child of the tour. Painting and mouse presses call it too, so the target
// callback runs often. A padding of 4 turns a 100x30 target into 108x38; without a visible target
// the result is empty.
QRect GuidedTour::highlight() const {
    if (_step < 0 || !_options.target) return {};
    QWidget* target = _options.target(_step);
    if (!target || !target->isVisible()) return {};
    const QRect area(mapFromGlobal(target->mapToGlobal(QPoint(0, 0))), target->size());
    const int p = _options.highlightPadding;
    return area.adjusted(-p, -p, p, p);
}

void GuidedTour::placeCard() {
    if (!_frame) return;
    const QRect target = highlight();
    const QSize size = _frame->size();
    // In a 400-wide window a 300-wide card may start between 0 and 100, so a wish for 230 becomes
    // 100. A card wider than the window gets the range 0 to 0, as std::clamp needs a lower bound
    // no greater than the upper.
    const auto clampX = [&](int x) { return std::clamp(x, 0, std::max(0, width() - size.width())); };
    const auto clampY = [&](int y) { return std::clamp(y, 0, std::max(0, height() - size.height())); };
    // Below the target, above it, to its right or to its left: the first place that lies inside the window
    // and leaves the target uncovered; when none does, the one that covers the least of it. The card always
    // stays inside the window.
    const int centreX = clampX(target.center().x() - size.width() / 2);
    const int centreY = clampY(target.center().y() - size.height() / 2);
    // For a highlight from top 100 to bottom 139 and a card 200 high, below starts at 151 and
    // above at -112, which lies outside the window and is passed over in the first test.
    const std::array<QPoint, 4> places{
        QPoint(centreX, target.bottom() + kCardGap), QPoint(centreX, target.top() - kCardGap - size.height()),
        QPoint(target.right() + kCardGap, centreY), QPoint(target.left() - kCardGap - size.width(), centreY)};
    QPoint best(clampX(places[0].x()), clampY(places[0].y()));
    qint64 bestCover = -1;
    for (const QPoint& place : places) {
        const QRect card(place, size);
        if (rect().contains(card) && !card.intersects(target)) {
            best = place;
            break;
        }
        const QRect kept(QPoint(clampX(place.x()), clampY(place.y())), size);
        const QRect covered = kept & target;
        const qint64 cover = qint64(covered.width()) * covered.height();
        // A negative bestCover means no candidate yet. The strict comparison keeps the earlier
        // place on a tie, so the order of places is also the order of preference.
        if (bestCover < 0 || cover < bestCover) {
            bestCover = cover;
            best = kept.topLeft();
        }
    }
    _frame->move(best);
}

// An event filter sees only the events of the object it is installed on, so the children need it
// as well as the frame.
void GuidedTour::watchPresses(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

// Climbs from the pressed widget towards the frame and stops at the first role or text browser. In
// the text the role is "link" if an address lies under the pointer, otherwise it stays empty, as
// it does for bare parts of the card.
GuidedTourPress GuidedTour::cardPress(QWidget* pressed, const QPoint& globalPos) const {
    GuidedTourPress press{GuidedTourArea::card, {}, {}};
    for (QWidget* w = pressed; w && w != _frame; w = w->parentWidget()) {
        if (auto* text = qobject_cast<QTextBrowser*>(w)) {
            press.link = text->anchorAt(text->viewport()->mapFromGlobal(globalPos));
            if (!press.link.isEmpty()) press.role = QStringLiteral("link");
            break;
        }
        const QString role = w->property(kRoleProperty).toString();
        if (!role.isEmpty()) {
            press.role = role;
            break;
        }
    }
    return press;
}

bool GuidedTour::eventFilter(QObject* watched, QEvent* event) {
    // Escape and Right reach the tour from the card's controls too (a button would take Right as a move
    // of the focus).
    if (event->type() == QEvent::KeyPress && _showing && _frame && _step >= 0 && watched != this) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (widget && (widget == _frame || _frame->isAncestorOf(widget)) &&
            (key == Qt::Key_Escape || key == Qt::Key_Right)) {
            // Returning true keeps the key from the focused control. Enter is not caught here, so
            // that control gets it first.
            pressControl(key == Qt::Key_Escape ? QStringLiteral("close") : QStringLiteral("next"));
            return true;
        }
    }
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // The target may have moved with the new layout, so the card's place is worked out again.
        placeCard();
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress || !_frame || _step < 0) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // A dropped card can still receive events until it is deleted; it no longer belongs to _frame,
    // so its presses end here.
    if (!widget || (widget != _frame && !_frame->isAncestorOf(widget))) return false;
    // Every press on the card reaches the tour first; the control under it then handles it as well.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const GuidedTourPress press = cardPress(widget, mouse->globalPosition().toPoint());
    const int step = _step;
    // One report per press: the press travels up from the child to the frame through the filter.
    if (_lastPressEvent == event && _lastPress == mouse->timestamp() && _lastPressStep == step) return false;
    _lastPressEvent = event;
    _lastPress = mouse->timestamp();
    _lastPressStep = step;
    if (_options.onPress) _options.onPress(step, press);
    return false;
}

// Gets the presses beside the card. They are accepted even between steps, when nothing is
// reported, so that they do not reach the parent.
void GuidedTour::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (_step < 0) return;
    const GuidedTourArea area =
        highlight().contains(event->position().toPoint()) ? GuidedTourArea::highlight : GuidedTourArea::dim;
    if (_options.onPress) _options.onPress(_step, {area, {}, {}});
}

void GuidedTour::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    dim.addRect(QRectF(rect()));
    const QRect area = highlight();
    QPainterPath cut;
    if (!area.isEmpty()) {
        cut.addRoundedRect(QRectF(area), _options.highlightRadius, _options.highlightRadius);
        // The area is cut out of the dim shape rather than painted over, so the page shows through
        // undimmed.
        dim = dim.subtracted(cut);
    }
    painter.fillPath(dim, _options.dimColor);
    if (!area.isEmpty()) {
        // The white marker around the highlighted control.
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(cut);
        // Its pulse: a ring that leaves the marker, spreads out and fades.
        if (const double phase = pulsePhase(); phase >= 0) {
            // At phase 0 the ring sits on the marker with alpha 0.9 and a pen of 4; at 0.5 it is
            // halfway out with alpha 0.45 and a pen of 2.5.
            const double spread = phase * kPulseSpread;
            QColor ring(Qt::white);
            ring.setAlphaF(0.9 * (1 - phase));
            painter.setPen(QPen(ring, 1 + 3 * (1 - phase)));
            const QRectF outer = QRectF(area).adjusted(-spread, -spread, spread, spread);
            const double radius = _options.highlightRadius + spread;
            painter.drawRoundedRect(outer, radius, radius);
        }
    }
}

// Builds the standard card and returns it without a parent, so the caller owns it until resolve
// puts it in a frame. The fixed size set here is what the frame is measured from.
QWidget* guidedTourCard(const GuidedTourCardContent& content) {
    auto* card = new CardBody;
    card->setObjectName(QStringLiteral("GuidedTourCard"));
    card->setFixedSize(content.size);
    auto* column = new QVBoxLayout(card);
    // Centres the text area: a 320-wide card with 280 of text gets 20 on both sides, and wider
    // text gets 0.
    const int side = std::max(0, (content.size.width() - content.textArea.width()) / 2);
    column->setContentsMargins(side, 10, side, 6);
    column->setSpacing(4);
    auto* text = new CardText(content.onLink);
    text->setFixedSize(content.textArea);
    text->document()->setDocumentMargin(0);
    text->document()->setTextWidth(content.textArea.width());
    text->setHtml(htmlOf(content.text, content.textPixelSize, text->document()));
    // Centred vertically in its area.
    const int textHeight = qCeil(text->document()->size().height());
    // Text 60 high in an area of 100 starts 20 down; text taller than the area starts at its top.
    const int top = std::max(0, (content.textArea.height() - textHeight) / 2);
    text->setTopMargin(top);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    // The toggle and its label.
    auto* toggleBox = new QHBoxLayout;
    toggleBox->setSpacing(6);
    // The glyph is picked once, while the card is built, so toggleOn must hold the current state
    // by then.
    const IconGlyph toggleGlyph{IconGlyph::Font::materialIcons,
                                content.toggleOn ? char32_t(0xe9f6) : char32_t(0xe9f5)};
    auto* toggle =
        iconButton(toggleGlyph, 34, content.toggleColor, QStringLiteral("toggle"), content.onToggle);
    toggle->setToolTip(content.toggleTooltip);
    toggleBox->addWidget(toggle);
    auto* toggleLabel = MyText::bodyMedium(content.toggleLabel,
                                           {.color = content.toggleColor, .maxLines = 2, .softWrap = true});
    // With the same role as the button, a press on the label is reported as "toggle" too.
    GuidedTour::setRole(toggleLabel, QStringLiteral("toggle"));
    toggleLabel->setObjectName(QStringLiteral("GuidedTourToggleLabel"));
    toggleBox->addWidget(toggleLabel);
    toggleBox->addStretch(1);
    // The three parts of the row have equal stretch, which keeps the next button near the middle
    // and the close button at the right edge.
    row->addLayout(toggleBox, 1);
    auto* nextBox = new QHBoxLayout;
    nextBox->addStretch(1);
    nextBox->addWidget(iconButton({IconGlyph::Font::materialIcons, char32_t(0xe5c8)}, 28,
                                  QColor::fromRgba(palette::kGreen), QStringLiteral("next"), content.onNext));
    nextBox->addStretch(1);
    row->addLayout(nextBox, 1);
    auto* closeBox = new QHBoxLayout;
    closeBox->addStretch(1);
    closeBox->addWidget(iconButton(BrandImage::instance().iconClose, 28, QColor::fromRgba(palette::kBlue),
                                   QStringLiteral("close"), content.onClose));
    row->addLayout(closeBox, 1);
    column->addLayout(row);
    return card;
}

}  // namespace velmora
