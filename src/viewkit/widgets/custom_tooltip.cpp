// Tooltips that appear after the pointer rests on a control.
#include "viewkit/widgets/custom_tooltip.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "core/brand/abstract_color.h"
#include "core/localization/locale_service.h"
#include "core/utils/clock.h"
#include "viewkit/widgets/my_text.h"

namespace velmora {

namespace {

const QMargins kDefaultMargin(15, 15, 0, 0);
// The box's top lies this far below the control's centre.
constexpr int kVerticalOffset = 24;

const char* const kTooltipProperty = "velmoraCustomTooltip";

// What the tooltips of a control keep clear of; a child of the control, so it outlives its tooltips.
class KeepClear : public QObject {
public:
    explicit KeepClear(QWidget* target) : QObject(target) {
        setObjectName(QStringLiteral("tooltipKeepClear"));
    }
    QList<QPointer<QWidget>> lines;
};

KeepClear* keepClearHolder(const QWidget* target) {
    // Found by name: the class has no meta-object of its own for a typed lookup.
    return dynamic_cast<KeepClear*>(
        target->findChild<QObject*>(QStringLiteral("tooltipKeepClear"), Qt::FindDirectChildrenOnly));
}

// The rectangles in screen coordinates a tooltip of `target` must not cover.
// The other controls around `target` in its window (buttons, fields, lists of choices and sliders), in
// global coordinates: a box moved aside from under its control must not cover them.
QList<QRect> controlsAround(const QWidget* target) {
    QList<QRect> controls;
    const QWidget* window = target->window();
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w == target || !w->isVisible() || w->isWindow() || target->isAncestorOf(w) ||
            w->isAncestorOf(target))
            continue;
        const bool control = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
                             qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w);
        if (control) controls << QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    return controls;
}

QList<QRect> keptClear(const QWidget* target) {
    QList<QRect> rects;
    if (const KeepClear* keep = keepClearHolder(target))
        for (const QPointer<QWidget>& line : keep->lines)
            if (line && line->isVisible()) rects << QRect(line->mapToGlobal(QPoint(0, 0)), line->size());
    return rects;
}

// The text cut after `maxLines` lines of `width`, the last kept line ending with an ellipsis.
QString cutToLines(const QString& text, const QFont& font, int width, int maxLines) {
    if (maxLines <= 0) return text;
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (lines.size() == maxLines) {
                layout.endLayout();
                // The last kept line takes what follows it and is cut with an ellipsis.
                const QString last = lines.takeLast() + QLatin1Char(' ') + paragraph.mid(line.textStart());
                lines << QFontMetrics(font).elidedText(last.simplified(), Qt::ElideRight, width);
                return lines.join(QLatin1Char('\n'));
            }
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (paragraph.isEmpty()) lines << QString();
    }
    if (lines.size() > maxLines) {
        const QString last = lines.mid(maxLines - 1).join(QLatin1Char(' '));
        lines = lines.mid(0, maxLines - 1);
        lines << QFontMetrics(font).elidedText(last.simplified(), Qt::ElideRight, width);
    }
    return lines.join(QLatin1Char('\n'));
}

// The box of a shown tooltip: a rounded rectangle with the message, in a window of its own above the
// others; it never takes the pointer or the focus.
class TooltipBubble : public QWidget {
public:
    TooltipBubble(const QString& message, const CustomTooltipStyle& style)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), _style(style) {
        setObjectName(QStringLiteral("CustomTooltipBubble"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        const QFont font = MyText::resolveStyle(MyTextType::bodySmall, {}).font();
        const int textWidth = std::max(1, style.width - 2 * style.padding);
        _document.setDefaultFont(font);
        _document.setDocumentMargin(0);
        QTextOption option = _document.defaultTextOption();
        option.setAlignment(style.alignment);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        _document.setDefaultTextOption(option);
        if (style.richText)
            _document.setHtml(message);
        else
            _document.setPlainText(cutToLines(message, font, textWidth, style.maxLines));
        _document.setTextWidth(textWidth);
        // The text as shown (lines joined by line feeds) names the box for assistive tools.
        setAccessibleName(_document.toPlainText());
        setFixedSize(style.width, static_cast<int>(std::ceil(_document.size().height())) + 2 * style.padding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), CustomTooltip::kRadius, CustomTooltip::kRadius);
        painter.fillPath(box, _style.fill);
        painter.translate(_style.padding, _style.padding);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, _style.textColor);
        _document.documentLayout()->draw(&painter, context);
    }

private:
    CustomTooltipStyle _style;
    QTextDocument _document;
};

// The tooltip's message as plain text (for the control's accessible description).
QString plainMessage(const QString& message, bool richText) {
    if (!richText) return message;
    QTextDocument document;
    document.setHtml(message);
    return document.toPlainText();
}

QWidget* attachTooltip(QWidget* child, std::function<QString()> message, CustomTooltipStyle style) {
    if (!child) return child;
    if (auto* previous = CustomTooltip::of(child)) delete previous;
    auto* tooltip = new CustomTooltip(child, std::move(message), style);
    const QString text = plainMessage(tooltip->message(), style.richText);
    if (!text.isEmpty() && child->accessibleDescription().isEmpty()) child->setAccessibleDescription(text);
    return child;
}

}  // namespace

CustomTooltip::CustomTooltip(QWidget* target, std::function<QString()> message, CustomTooltipStyle style)
    : QObject(target), _target(target), _message(std::move(message)), _style(style) {
    setObjectName(QStringLiteral("CustomTooltip"));
    target->setProperty(kTooltipProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

CustomTooltip::~CustomTooltip() {
    delete _bubble.data();
}

CustomTooltip* CustomTooltip::of(const QWidget* target) {
    if (!target) return nullptr;
    return qobject_cast<CustomTooltip*>(target->property(kTooltipProperty).value<QObject*>());
}

void CustomTooltip::remove(QWidget* target) {
    CustomTooltip* tooltip = of(target);
    if (!tooltip) return;
    target->setProperty(kTooltipProperty, QVariant());
    delete tooltip;
}

QWidget* CustomTooltip::bubble() const {
    return _bubble.data();
}

bool CustomTooltip::isShown() const {
    return _bubble && _bubble->isVisible();
}

void CustomTooltip::showNow() {
    if (_wait) _wait->stop();
    hide();
    const QString text = message();
    if (text.trimmed().isEmpty() || !_target->isVisible()) return;
    auto* bubble = new TooltipBubble(text, _style);
    _bubble = bubble;
    // Inside the control's window, as far as the window lies on its screen.
    const QWidget* window = _target->window();
    QRect within(window->mapToGlobal(QPoint(0, 0)), window->size());
    if (const QScreen* screen = _target->screen()) within &= screen->availableGeometry();
    const QRect control(_target->mapToGlobal(QPoint(0, 0)), _target->size());
    QPoint at = placement(control, bubble->size(), _style.margin, within, controlsAround(_target)).topLeft();
    // Above the control instead when where it goes the box would cover a line it must leave readable.
    const QList<QRect> clear = keptClear(_target);
    const auto covers = [&clear, bubble](QPoint topLeft) {
        const QRect box(topLeft, bubble->size());
        return std::any_of(clear.begin(), clear.end(),
                           [&box](const QRect& line) { return line.intersects(box); });
    };
    if (covers(at)) {
        const QPoint above(at.x(),
                           control.center().y() - kVerticalOffset - _style.margin.top() - bubble->height());
        if (!covers(above)) at = above;
    }
    bubble->move(at);
    bubble->show();
    // The box belongs where the control is now: a scroll, a move or a hide of anything around the
    // control takes it away.
    for (QWidget* around = _target->parentWidget(); around; around = around->parentWidget())
        around->installEventFilter(this);
}

QRect CustomTooltip::placement(const QRect& control, const QSize& size, const QMargins& margin,
                               const QRect& within, const QList<QRect>& controls) {
    // Centred under the control's centre, with its margin.
    const int outerWidth = size.width() + margin.left() + margin.right();
    QRect box(QPoint(control.center().x() - outerWidth / 2 + margin.left(),
                     control.center().y() + kVerticalOffset + margin.top()),
              size);
    if (within.isEmpty()) return box;
    const auto keepInside = [&within, &size](QRect r) {
        // The top-left corner first when the box is larger than the room.
        r.moveLeft(std::max(within.left(), std::min(r.left(), within.right() + 1 - size.width())));
        r.moveTop(std::max(within.top(), std::min(r.top(), within.bottom() + 1 - size.height())));
        return r;
    };
    if (box.left() < within.left() || box.right() > within.right()) {
        // Still under the control, moved inside the window, when that covers no other control (a row of
        // commands along the window's edge); else beside the control on the side with the more room (a
        // column of icons, whose next icon lies under it).
        const auto clear = [&controls](const QRect& r) {
            return std::none_of(controls.begin(), controls.end(),
                                [&r](const QRect& c) { return c.intersects(r); });
        };
        const QRect under = keepInside(box);
        if (clear(under)) return under;
        // Slid along, nearest first, as long as it still lies partly under the control.
        constexpr int kStep = 8;
        for (int shift = kStep;; shift += kStep) {
            bool any = false;
            for (const int sign : {-1, 1}) {
                const QRect slid = under.translated(sign * shift, 0);
                if (slid.left() < within.left() || slid.right() > within.right() ||
                    slid.right() < control.left() || slid.left() > control.right())
                    continue;
                any = true;
                if (clear(slid)) return slid;
            }
            if (!any) break;
        }
        constexpr int kGap = 8;
        const bool left = control.left() - within.left() > within.right() - control.right();
        box.moveTopLeft(
            QPoint(left ? control.left() - kGap - size.width() : control.right() + 1 + kGap, control.top()));
    }
    return keepInside(box);
}

void CustomTooltip::followPointer() {
    if (!isShown()) return;
    // A box shown for the resting pointer goes once the pointer is no longer on its control, however it
    // left (the list the control was in made again, another control laid over it): no box outlives its
    // pointer.
    if (!_watch) {
        _watch = Clock::instance().createTimer();
        _watch->onTimeout = [this] {
            QWidget* under = QApplication::widgetAt(QCursor::pos());
            const bool onTarget = under && (under == _target || _target->isAncestorOf(under));
            const bool onBox = under && _bubble && (under == _bubble || _bubble->isAncestorOf(under));
            if (!isShown() || (!onTarget && !onBox)) hide();
        };
    }
    _watch->start(kWatchMs, true);
}

void CustomTooltip::hide() {
    if (_watch) _watch->stop();
    for (QWidget* around = _target->parentWidget(); around; around = around->parentWidget())
        around->removeEventFilter(this);
    if (_bubble) {
        _bubble->hide();
        _bubble->deleteLater();
        _bubble.clear();
    }
}

bool CustomTooltip::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _target) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Hide:
            case QEvent::WindowDeactivate:
                hide();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            if (!_wait) {
                _wait = Clock::instance().createTimer();
                _wait->onTimeout = [this] {
                    showNow();
                    followPointer();
                };
            }
            if (!isShown() && !_wait->isActive()) _wait->start(kWaitMs, false);
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::WindowDeactivate:
            if (_wait) _wait->stop();
            hide();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void CustomTooltip::keepClearOf(QWidget* target, QWidget* line) {
    if (!target || !line) return;
    KeepClear* keep = keepClearHolder(target);
    if (!keep) keep = new KeepClear(target);
    keep->lines << line;
}

QWidget* customTooltip(std::optional<QMargins> margin, std::optional<int> width, const QString& key,
                       std::optional<QStringList> params, QWidget* child) {
    CustomTooltipStyle style{.fill = QColor::fromRgba(palette::kWarmGrey),
                             .textColor = QColor(Qt::white),
                             .width = width.value_or(200),
                             .margin = margin.value_or(kDefaultMargin),
                             .alignment = Qt::AlignLeft,
                             .maxLines = 6};
    return attachTooltip(
        child,
        [key, params] {
            return params ? LocaleService::translateParams(key, *params) : LocaleService::translate(key);
        },
        style);
}

QWidget* customTooltipPlus(std::optional<QMargins> margin, const QString& richText, QWidget* child) {
    CustomTooltipStyle style{.fill = QColor::fromRgba(palette::kLightGrey),
                             .textColor = QColor::fromRgba(palette::kNearBlack),
                             .width = 300,
                             .margin = margin.value_or(kDefaultMargin),
                             .alignment = Qt::AlignHCenter,
                             .richText = true};
    return attachTooltip(
        child, [richText] { return richText; }, style);
}

}  // namespace velmora
