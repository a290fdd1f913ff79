// The view of one process field over its page.
#include "process_screens/viewer_overlays/field_page.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <atomic>

#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/pdf/pdf_viewer_controller.h"
#include "model/documents/process/velmora_document.h"
#include "process/controller/signer_bloc.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"
#include "process_screens/viewer_overlays/manipulating_draw.h"
#include "signatures/embedding/pades_field.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/drawn_once.h"
#include "viewkit/widgets/focus_ring.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/preview_image.h"

namespace velmora::process {
namespace {

constexpr double kBorder = 2;
constexpr double kRadius = 5;

// Material Icons glyphs: the asterisk mark, the open lock, the ticked box, the circular arrows and the
// down chevron.
constexpr char32_t kMandatoryGlyph = 0xE1EB;
constexpr char32_t kLockGlyph = 0xE899;
constexpr char32_t kTickGlyph = 0xE834;
constexpr char32_t kChangeGlyph = 0xE2E7;
constexpr char32_t kChevronGlyph = 0xE5CF;

std::atomic<quint64> made{0};

const Logger& logger() {
    static const Logger l(QStringLiteral("FieldPage"));
    return l;
}

QColor withAlpha(QRgb rgb, double opacity) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(opacity);
    return c;
}

IconGlyph glyph(char32_t codePoint) {
    return IconGlyph{IconGlyph::Font::materialIcons, codePoint};
}

// Adds the event to the signing controller above `from` on the next turn: the controller may rebuild
// the overlays, which deletes this view, so nothing runs in the view's own pointer handling afterwards.
void postToSigner(QWidget* from, std::shared_ptr<const SignerEvent> event) {
    std::weak_ptr<SignerBloc> bloc = lookupBloc<SignerBloc>(from);
    QTimer::singleShot(0, qApp, [bloc, event = std::move(event)] {
        if (auto b = bloc.lock()) b->add(event);
    });
}

// The action and preset buttons: an area that tracks the pointer, shows its icon on a box only while
// asked, and reports a release inside it.
class HoverButton : public QWidget {
public:
    HoverButton(IconGlyph icon, QColor iconColor, std::optional<QColor> fill,
                std::function<void(bool)> onHover, std::function<void()> onRelease, QWidget* parent)
        : QWidget(parent),
          _icon(icon),
          _iconColor(iconColor),
          _fill(fill),
          _onHover(std::move(onHover)),
          _onRelease(std::move(onRelease)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    void setContentShown(bool shown) {
        if (_shown == shown) return;
        _shown = shown;
        update();
    }
    bool contentShown() const { return _shown; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!_shown) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_fill) painter.fillRect(rect(), *_fill);
        painter.setFont(_icon.qfont(28));
        painter.setPen(_iconColor);
        painter.drawText(rect(), Qt::AlignCenter, _icon.text());
    }
    void enterEvent(QEnterEvent*) override { _onHover(true); }
    void leaveEvent(QEvent*) override { _onHover(false); }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onRelease();
    }

private:
    IconGlyph _icon;
    QColor _iconColor;
    std::optional<QColor> _fill;
    std::function<void(bool)> _onHover;
    std::function<void()> _onRelease;
    bool _shown = false;
};

// The signed and adding looks' area: the click cursor, and a press that goes no further.
class TapArea : public QWidget {
public:
    explicit TapArea(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

quint64 FieldPage::madeCount() {
    return made.load();
}

FieldPage::FieldPage(std::shared_ptr<FieldBean> field, QWidget* parent)
    : QWidget(parent), _field(std::move(field)) {
    ++made;
    setObjectName(QStringLiteral("FieldPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The view draws its own focus mark, around the field's box rather than around its handles.
    setProperty("focusRing", false);

    // Layers 1 and 2: the marks.
    _mandatory = new MyIcon(glyph(kMandatoryGlyph), 15, QColor::fromRgba(palette::kBrownRed), this);
    _mandatory->setObjectName(QStringLiteral("FieldMandatoryMark"));
    _mandatory->setAttribute(Qt::WA_TransparentForMouseEvents);
    _lock = new MyIcon(glyph(kLockGlyph), 15, QColor::fromRgba(palette::kBrownRed), this);
    _lock->setObjectName(QStringLiteral("FieldLockMark"));
    _lock->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Layer 3: the action button.
    _action = new HoverButton(
        glyph(kTickGlyph), QColor::fromRgba(palette::kDarkRed), withAlpha(palette::kWarmGrey, 0.4),
        [this](bool on) { setHovered(_action, on); }, [this] { confirm(); }, this);
    _action->setObjectName(QStringLiteral("FieldActionButton"));

    // Layers 4 to 10: the edge and corner handles, invisible boxes with their cursors, in stacking order.
    const std::array<std::pair<FieldHandle, Qt::CursorShape>, 7> edges{{
        {FieldHandle::topLeft, Qt::ArrowCursor},
        {FieldHandle::top, Qt::SizeVerCursor},
        {FieldHandle::topRight, Qt::ArrowCursor},
        {FieldHandle::right, Qt::SizeHorCursor},
        {FieldHandle::bottom, Qt::SizeVerCursor},
        {FieldHandle::bottomLeft, Qt::ArrowCursor},
        {FieldHandle::left, Qt::SizeHorCursor},
    }};
    for (const auto& [which, cursor] : edges) {
        ManipulatingDraw::Params p;
        p.onDrag = [this, which](double dx, double dy) { onResize(which, dx, dy); };
        p.onDragEnd = [] {};
        p.width = 20;
        p.height = 20;
        p.cursor = cursor;
        auto* h = new ManipulatingDraw(std::move(p), this);
        h->setObjectName(QStringLiteral("FieldHandle"));
        _handles[static_cast<int>(which)] = h;
    }

    // Layer 11: the move area.
    {
        ManipulatingDraw::Params p;
        p.onDrag = [this](double dx, double dy) { onMove(dx, dy); };
        p.onDragEnd = [this] { _field->pressed = false; };
        p.onTapDown = [this](QPointF at) {
            VLOG_FINE(logger(), QStringLiteral("FIELD.PAGE.ONTAP.DOWN %1,%2").arg(at.x()).arg(at.y()));
            onTapDown();
        };
        p.onTapUp = [this](QPointF at) {
            VLOG_FINE(logger(), QStringLiteral("FIELD.PAGE.ONTAP.UP %1,%2").arg(at.x()).arg(at.y()));
            onTapUp();
        };
        p.onTap = [this] { onTap(); };
        p.cursor = Qt::PointingHandCursor;
        _moveArea = new ManipulatingDraw(std::move(p), this);
        _moveArea->setObjectName(QStringLiteral("FieldMoveArea"));
        _moveArea->setAttribute(Qt::WA_Hover);
        _moveArea->installEventFilter(this);
    }

    // Layer 12: the diagonal handle, a chevron turned to point at the bottom-right corner.
    {
        ManipulatingDraw::Params p;
        p.onDrag = [this](double dx, double dy) { onResize(FieldHandle::diagonal, dx, dy); };
        p.onDragEnd = [] {};
        p.icon = glyph(kChevronGlyph);
        p.iconSize = 60;
        p.iconColor = QColor::fromRgba(palette::kBlue);
        p.rotation = 45;
        auto* h = new ManipulatingDraw(std::move(p), this);
        h->setObjectName(QStringLiteral("FieldDiagonalHandle"));
        _handles[static_cast<int>(FieldHandle::diagonal)] = h;
    }

    // Layer 13: the preset button.
    _preset = new HoverButton(
        glyph(kChangeGlyph), QColor::fromRgba(palette::kBlue), withAlpha(palette::kWhite, 0.9),
        [this](bool on) { setHovered(_preset, on); }, [this] { cyclePreset(); }, this);
    _preset->setObjectName(QStringLiteral("FieldPresetButton"));

    _tapArea = new TapArea(this);
    _tapArea->setObjectName(QStringLiteral("FieldTapArea"));

    applyState();
}

FieldPage::~FieldPage() = default;

QWidget* FieldPage::mandatoryMark() const {
    return _mandatory;
}

QWidget* FieldPage::lockMark() const {
    return _lock;
}

void FieldPage::checkFieldFeatures() {
    _state.selected = _field->isSelected();
    _state.editable = _field->hasFieldAppearance() && _field->fieldAppearance().position.isEditable;
    _state.todo = _field->state == FieldState::todo;
    _state.confirmedTodo = _state.todo && _field->confirmed;
}

void FieldPage::applyState() {
    checkFieldFeatures();
    if (auto bloc = lookupBloc<SignerBloc>(this); bloc && bloc->state()) {
        const SignerState& s = *bloc->state();
        VLOG_FINE(logger(), QStringLiteral("BLC.SGN.DOCUMENTS.ADD.RENDERING.FIELD %1|%2|%3|%4")
                                .arg(s.name())
                                .arg(static_cast<int>(s.pageStatus))
                                .arg(static_cast<int>(s.commandStatus))
                                .arg(static_cast<int>(s.pageWaiting)));
    }
    if (_field->hasFieldAppearance()) {
        const PdfFieldPosition& p = _field->fieldAppearance().position;
        _rect = FieldRect{p.paintX, p.paintY, p.paintW, p.paintH};
    }
    // The box plus the outset; the viewer places the view so that the box lies on the field.
    resize(std::max(1, qRound(_rect.w)) + kOutset.left() + kOutset.right(),
           std::max(1, qRound(_rect.h)) + kOutset.top() + kOutset.bottom());
    _shownLayers.clear();
    if (_field->type != FieldType::sign || !_field->hasFieldAppearance()) {
        _look = Look::none;
    } else {
        switch (_field->state) {
            case FieldState::completed:
                _look = Look::signed_;
                layOutPlain(false);
                break;
            case FieldState::adding:
                _look = Look::adding;
                layOutPlain(true);
                break;
            case FieldState::added:
            case FieldState::todo:
                _look = Look::added;
                layOutAdded();
                break;
            default:
                _look = Look::none;
                break;
        }
    }
    applyShownLayers();
    // A field to sign takes the keyboard; a signed field or one being placed does not.
    const Qt::FocusPolicy policy = _look == Look::added ? Qt::TabFocus : Qt::NoFocus;
    if (focusPolicy() != policy) setFocusPolicy(policy);
    // Named for assistive tools as the wizard names the field to sign, with its page.
    setAccessibleName(_look == Look::added
                          ? LocaleService::translate(QStringLiteral("v3.command.wizard.sign.btm")) +
                                QStringLiteral(" - Pag. ") + QString::number(_field->fieldAppearance().page)
                          : QString());
    updateMask();
    update();
    takeKeyboardFocusIfHeld();
}

void FieldPage::applyShownLayers() {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const bool shown = _shownLayers.contains(child);
        if (child->isHidden() == shown) child->setVisible(shown);
    }
}

void FieldPage::restyleHover() {
    if (_look != Look::added) return;
    const bool shown = _state.actionHover && _field->confirmed;
    for (QWidget* button : {_action, _preset}) {
        static_cast<HoverButton*>(button)->setContentShown(shown);
        if (shown)
            _shownLayers.insert(button);
        else
            _shownLayers.remove(button);
    }
    applyShownLayers();
    updateMask();
}

void FieldPage::setHovered(QWidget* part, bool on) {
    if (on) {
        _hoveredParts.insert(part);
    } else {
        _hoveredParts.remove(part);
        // From the field to a button beside it the pointer leaves one part and enters the next in one
        // move: the leave is weighed once that enter has come.
        QPointer<FieldPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->_hoveredParts.isEmpty() || !self->_state.actionHover) return;
            self->_state.actionHover = self->_state.presetHover = false;
            self->restyleHover();
        });
        return;
    }
    if (_state.actionHover) return;
    _state.actionHover = _state.presetHover = true;
    restyleHover();
}

void FieldPage::layOutPlain(bool adding) {
    const int w = qRound(_rect.w), h = qRound(_rect.h);
    _tapArea->setGeometry(kOutset.left(), kOutset.top(), w, h);
    _shownLayers.insert(_tapArea);
    (void)adding;
}

void FieldPage::layOutAdded() {
    VLOG_FINE(logger(), QStringLiteral("REBUILD.FIELD %1 - %2").arg(_rect.y).arg(_rect.x));
    // Layer positions relative to the box's top-left corner (X, Y), which sits at the outset.
    const double ox = kOutset.left(), oy = kOutset.top();
    const double W = _rect.w, H = _rect.h;
    auto place = [&](QWidget* w, double x, double y, double width, double height) {
        w->setGeometry(qRound(ox + x), qRound(oy + y), std::max(1, qRound(width)),
                       std::max(1, qRound(height)));
        _shownLayers.insert(w);
    };
    const bool marks = FieldPageGeometry::marksFit(W, H);
    const bool mandatory = marks && _field->mandatory == FieldMandatory::mandatory;
    if (mandatory) {
        _mandatory->move(qRound(ox + 1), qRound(oy + 1));
        _shownLayers.insert(_mandatory);
    }
    if (marks && !_state.editable) {
        _lock->move(qRound(ox + (mandatory ? 20 : 1)), qRound(oy + 1));
        _shownLayers.insert(_lock);
    }
    if (_state.editable) {
        place(handle(FieldHandle::topLeft), -15, -15, 20, 20);
        place(handle(FieldHandle::top), 10, -15, W - 20, 20);
        place(handle(FieldHandle::topRight), W - 5, -15, 20, 20);
        place(handle(FieldHandle::right), W - 5, 10, 20, H - 20);
        place(handle(FieldHandle::bottom), 10, H - 5, W - 20, 20);
        place(handle(FieldHandle::bottomLeft), -15, H - 10, 20, 20);
        place(handle(FieldHandle::left), -15, 10, 20, H - 25);
    }
    place(_moveArea, 5, 5, W - 5, H - 5);
    if (_state.selected && _state.editable) {
        ManipulatingDraw* diagonal = handle(FieldHandle::diagonal);
        diagonal->move(qRound(ox + W - 25), qRound(oy + H - 25));
        _shownLayers.insert(diagonal);
    }
    // The buttons of a confirmed field beside the box, at its top right, while the pointer is on it.
    const bool buttons = _state.actionHover && _field->confirmed;
    _action->setGeometry(qRound(ox + W), qRound(oy), kButtonSide, kButtonSide);
    _preset->setGeometry(qRound(ox + W) + kButtonSide, qRound(oy), kButtonSide, kButtonSide);
    for (QWidget* button : {_action, _preset}) {
        static_cast<HoverButton*>(button)->setContentShown(buttons);
        if (buttons) _shownLayers.insert(button);
    }
    // Stacking order of the layers, bottom first; the buttons over the handles they stand beside.
    for (QWidget* w : {static_cast<QWidget*>(_mandatory), static_cast<QWidget*>(_lock),
                       static_cast<QWidget*>(handle(FieldHandle::topLeft)),
                       static_cast<QWidget*>(handle(FieldHandle::top)),
                       static_cast<QWidget*>(handle(FieldHandle::topRight)),
                       static_cast<QWidget*>(handle(FieldHandle::right)),
                       static_cast<QWidget*>(handle(FieldHandle::bottom)),
                       static_cast<QWidget*>(handle(FieldHandle::bottomLeft)),
                       static_cast<QWidget*>(handle(FieldHandle::left)), static_cast<QWidget*>(_moveArea),
                       static_cast<QWidget*>(handle(FieldHandle::diagonal)), _action, _preset})
        w->raise();
}

void FieldPage::updateMask() {
    // Pointer input and painting only where the look is: the box and the shown layers.
    QRegion region;
    if (_look != Look::none) region += QRect(kOutset.left(), kOutset.top(), qRound(_rect.w), qRound(_rect.h));
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (_shownLayers.contains(child)) region += child->geometry();
    if (hasFocus() && _look != Look::none) region += focusMarkRect();
    if (region.isEmpty()) region = QRect(0, 0, 1, 1);
    setMask(region);
    if (_look == Look::none)
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    else
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void FieldPage::paintEvent(QPaintEvent*) {
    if (_look == Look::none) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(kOutset.left(), kOutset.top(), _rect.w, _rect.h);
    QColor fill(Qt::transparent), border;
    bool image = false;
    switch (_look) {
        case Look::signed_:
            border = withAlpha(_state.selected ? palette::kBlue : palette::kWarmGrey, 0.5);
            break;
        case Look::adding:
            border = withAlpha(palette::kBlue, 0.5);
            break;
        case Look::added:
            if (_state.todo && !_state.confirmedTodo) {
                fill = withAlpha(palette::kGreen, 0.4);
            } else if (_state.todo) {
                fill = withAlpha(palette::kWhite, 0.4);
            } else {
                fill = _state.selected ? withAlpha(palette::kGreen, 0.4) : withAlpha(palette::kWhite, 0.4);
            }
            border = QColor::fromRgba(_state.selected ? palette::kBlue : palette::kGreen);
            image = _field->state == FieldState::added || _state.confirmedTodo;
            break;
        case Look::none:
            return;
    }
    const QRectF inner = box.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
    QPainterPath path;
    path.addRoundedRect(inner, kRadius, kRadius);
    if (!image) {
        // The frame alone: drawn once for all the views of its size and colours (a page may hold a
        // thousand signed ones), then copied.
        paintDrawnOnce(painter,
                       QStringLiteral("FieldPage|%1|%2|%3|%4")
                           .arg(_rect.w)
                           .arg(_rect.h)
                           .arg(fill.rgba())
                           .arg(border.rgba()),
                       size(), devicePixelRatioF(), [&](QPainter& on) {
                           on.setRenderHint(QPainter::Antialiasing);
                           on.fillPath(path, fill);
                           on.setPen(QPen(border, kBorder));
                           on.drawPath(path);
                       });
        paintFocusMark(painter);
        return;
    }
    painter.fillPath(path, fill);
    if (_field->fieldSettings.preference && !_field->fieldSettings.preference->completeImage.isEmpty()) {
        // The picture's size, its ink and its picture at the size drawn come from the pool (PreviewImage):
        // this paint draws what is there, and paints again when more is.
        const QByteArray& png = _field->fieldSettings.preference->completeImage;
        QPointer<FieldPage> self(this);
        const auto repaint = [self] {
            if (self) self->update();
        };
        const std::optional<PreviewImage::Facts> facts = PreviewImage::facts(png, this, repaint);
        if (facts && facts->size.isValid() && !facts->ink.isEmpty()) {
            const QSize picture = facts->size;
            const QRect ink = facts->ink;
            painter.save();
            painter.setClipPath(path);
            const bool marksShown = FieldPageGeometry::marksFit(_rect.w, _rect.h) &&
                                    (_field->mandatory == FieldMandatory::mandatory || !_state.editable);
            // The ink where the signed field places it; the whole picture is drawn around it (its margins
            // are transparent).
            const QRectF at = FieldPageGeometry::previewRect(inner, ink.size(), marksShown);
            const double scale = at.width() / ink.width();
            const QRectF target(at.left() - ink.left() * scale, at.top() - ink.top() * scale,
                                picture.width() * scale, picture.height() * scale);
            const PreviewImage::Shown shown =
                PreviewImage::picture(png, target.size(), devicePixelRatioF(), this, repaint);
            if (shown.exact)
                painter.drawImage(target.topLeft(), shown.image);
            else if (!shown.image.isNull())
                painter.drawImage(target, shown.image);
            painter.restore();
        }
    }
    painter.setPen(QPen(border, kBorder));
    painter.drawPath(path);
    paintFocusMark(painter);
}

void FieldPage::paintFocusMark(QPainter& painter) const {
    if (!hasFocus()) return;
    // The kit's focus mark: its blue ring with a white line inside, around the box.
    const QRectF mark = QRectF(focusMarkRect()).adjusted(1, 1, -1, -1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(FocusRing::kColor), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(mark, kRadius + 2, kRadius + 2);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRoundedRect(mark.adjusted(1.5, 1.5, -1.5, -1.5), kRadius + 1, kRadius + 1);
}

QRect FieldPage::focusMarkRect() const {
    constexpr int kMarkMargin = 5;
    return QRect(kOutset.left(), kOutset.top(), std::max(1, qRound(_rect.w)), std::max(1, qRound(_rect.h)))
        .adjusted(-kMarkMargin, -kMarkMargin, kMarkMargin, kMarkMargin);
}

void FieldPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchController();
    takeKeyboardFocusIfHeld();
}

void FieldPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The viewer sizes the view for the field at its zoom: after a zoom the view lays its layers out for
    // the field's new size, not only when the next state comes.
    if (!_field->hasFieldAppearance()) return;
    const PdfFieldPosition& p = _field->fieldAppearance().position;
    if (FieldRect{p.paintX, p.paintY, p.paintW, p.paintH} != _rect) applyState();
}

void FieldPage::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    FieldService& fields = FieldService::instance();
    fields.keyboardFocus.focused(_field->key, fields.selectedToSignKey);
    // The field the keyboard comes to is the field selected (and brought into view when it is not).
    if (!_field->isSelected())
        postToSigner(this, std::make_shared<const OnFieldAddedSelectEvent>(_field->key));
    updateMask();
    update();
}

void FieldPage::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    // The keyboard left the fields, unless it went to another field or only the window lost the focus.
    if (!qobject_cast<FieldPage*>(QApplication::focusWidget()) && reason != Qt::ActiveWindowFocusReason &&
        reason != Qt::PopupFocusReason)
        FieldService::instance().keyboardFocus.left();
    updateMask();
    update();
}

void FieldPage::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!plain || event->isAutoRepeat() || _look != Look::added) break;
            confirmFromKeyboard();
            event->accept();
            return;
        case Qt::Key_Up:
        case Qt::Key_Left:
        case Qt::Key_Down:
        case Qt::Key_Right:
            if (!plain) break;
            moveKeyboard(event->key() == Qt::Key_Down || event->key() == Qt::Key_Right ? 1 : -1);
            event->accept();
            return;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

bool FieldPage::focusNextPrevChild(bool next) {
    if (moveKeyboard(next ? 1 : -1)) return true;
    // Past the last (or before the first) field: on to the next widget that takes Tab that is no field.
    for (QWidget* w = this;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this) return false;
        bool onField = false;
        for (QWidget* up = w; up && !onField; up = up->parentWidget()) onField = qobject_cast<FieldPage*>(up);
        if (!onField && w->window() == window() && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

bool FieldPage::moveKeyboard(int step) {
    FieldService& fields = FieldService::instance();
    const QString key =
        FieldKeyboardFocus::neighbour(FieldKeyboardFocus::order(fields.fieldsToSign), _field->key, step);
    if (key.isEmpty()) return false;
    for (FieldPage* view : window()->findChildren<FieldPage*>())
        if (view->_field->key == key && view->isVisible() && view->focusPolicy() != Qt::NoFocus) {
            view->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    // The field has no view in sight: it is selected and brought into view, and its view takes the
    // keyboard once it is made.
    fields.keyboardFocus.focused(key, fields.selectedToSignKey);
    postToSigner(this, std::make_shared<const OnFieldAddedSelectEvent>(key));
    return true;
}

void FieldPage::takeKeyboardFocusIfHeld() {
    if (hasFocus() || !isVisible() || focusPolicy() == Qt::NoFocus) return;
    FieldService& fields = FieldService::instance();
    if (fields.keyboardFocus.holder(fields.selectedToSignKey) != _field->key) return;
    // The keyboard is on the fields, on the viewer or its wizard button, or nowhere (after the view that
    // had it went): never taken from another control.
    QWidget* current = QApplication::focusWidget();
    if (current && !qobject_cast<FieldPage*>(current) && !current->isAncestorOf(this) &&
        current->parentWidget() != parentWidget())
        return;
    setFocus(Qt::OtherFocusReason);
}

void FieldPage::watchController() {
    if (_applier) return;
    auto bloc = lookupBloc<SignerBloc>(this);
    if (!bloc) return;
    // A new state of an initialised page lays the view out again (selection and confirmation may have
    // changed).
    std::weak_ptr<SignerBloc> weak = bloc;
    _applier = new StateApplier(
        bloc.get(),
        [this, weak] {
            auto b = weak.lock();
            if (b && b->state() && b->state()->pageStatus == PageStateType::initialized) applyState();
        },
        this);
}

// A hover change only restyles the buttons' content: a new layout under the pointer would hide and show
// the layer the pointer is on, and the leave and enter that follow would lay it out again.
bool FieldPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _moveArea && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        setHovered(_moveArea, event->type() == QEvent::Enter);
    return QWidget::eventFilter(watched, event);
}

void FieldPage::onTapDown() {
    _field->pressed = true;
    if (!_field->isSelected())
        postToSigner(this, std::make_shared<const OnFieldAddedSelectEvent>(_field->key));
}

void FieldPage::onTapUp() {
    _field->pressed = false;
}

void FieldPage::onTap() {
    const bool selected = _field->isSelected();
    if (selected && _field->confirmed) return;
    VLOG_FINE(logger(), QStringLiteral("FIELD.PAGE.ONTAP ") + _field->key);
    if (selected) postToSigner(this, std::make_shared<const OnFieldConfirmAction>(_field->key));
}

void FieldPage::confirm() {
    VLOG_FINE(logger(), QStringLiteral("ON.BODY.CONFIRM.EXIT ") + _field->key);
    postToSigner(this, std::make_shared<const OnFieldConfirmAction>(_field->key));
}

void FieldPage::confirmFromKeyboard() {
    const bool confirming = _field->state == FieldState::todo && !_field->confirmed;
    confirm();
    if (!confirming) return;
    // The keyboard goes on to the next field still to confirm, or to the completion when none is left.
    FieldService& fields = FieldService::instance();
    const QString next =
        FieldKeyboardFocus::nextToConfirm(FieldKeyboardFocus::order(fields.fieldsToSign), _field->key);
    fields.keyboardFocus.confirmedGoingTo(next);
    if (next.isEmpty()) return;
    for (FieldPage* view : window()->findChildren<FieldPage*>())
        if (view->_field->key == next && view->isVisible() && view->focusPolicy() != Qt::NoFocus) {
            view->setFocus(Qt::TabFocusReason);
            return;
        }
    // Out of sight: it is selected and brought into view, and its view takes the keyboard once made.
    postToSigner(this, std::make_shared<const OnFieldAddedSelectEvent>(next));
}

void FieldPage::cyclePreset() {
    VLOG_FINE(logger(), QStringLiteral("ON.BODY.CONFIRM.EXIT ") + _field->key);
    _field->changePreference(FieldPageGeometry::nextPresetKey(_field->fieldSettings.key));
    applyState();
}

void FieldPage::onMove(double dx, double dy) {
    if (!_field->isSelected())
        postToSigner(this, std::make_shared<const OnFieldAddedSelectEvent>(_field->key));
    if (!_state.editable || !_field->pressed || !_field->hasFieldAppearance()) return;
    VelmoraDocument* document = StackService::instance().getByKey(_field->getDocKey());
    if (!document || !document->vistraHandle || !document->vistraHandle->controller) return;
    std::shared_ptr<PdfViewerController> controller = document->vistraHandle->controller;
    QPointer<FieldPage> self(this);
    std::shared_ptr<FieldBean> field = _field;
    controller->runWhenLoaded([self, field, dx, dy](const PdfDocumentInfo& info) {
        if (!self) return;
        PdfFieldAppearance& appearance = field->fieldAppearance();
        const PdfPageInfo* page = info.page(appearance.page);
        if (!page) return;
        const double zoom = appearance.zoom;
        const FieldRect before = self->_rect;
        const FieldRect moved =
            FieldPageGeometry::move(before, dx, dy, zoom, page->size.width(), page->size.height());
        appearance.moveAdded(pageRotationOf(page->rotation), page->size.height(), page->size.width(), zoom,
                             moved.x, moved.y, moved.w, moved.h);
        self->follow(before);
    });
}

void FieldPage::onResize(FieldHandle which, double dx, double dy) {
    if (!_field->hasFieldAppearance()) return;
    PdfFieldAppearance& appearance = _field->fieldAppearance();
    const FieldRect before = _rect;
    const std::optional<FieldRect> next =
        FieldPageGeometry::resize(which, before, dx, dy, appearance.zoom, appearance.pageWidth,
                                  appearance.pageHeight, _field->fieldSettings.scale);
    if (!next) return;
    appearance.resizeAdded(next->x, next->y, std::max(5.0, next->w), std::max(5.0, next->h), appearance.zoom);
    follow(before);
}

void FieldPage::follow(const FieldRect& before) {
    // Where the page's top-left corner lies in the parent, from the placement the viewer gave the view.
    const QPointF pageOrigin =
        QPointF(geometry().topLeft()) + QPointF(kOutset.left(), kOutset.top()) - QPointF(before.x, before.y);
    applyState();
    const QRectF box(pageOrigin + QPointF(_rect.x, _rect.y), QSizeF(_rect.w, _rect.h));
    setGeometry(box.toRect().marginsAdded(kOutset));
}

QWidget* FieldPageFactory::createFieldView(std::shared_ptr<FieldBean> field, QWidget* parent) {
    return new FieldPage(std::move(field), parent);
}

}  // namespace velmora::process
