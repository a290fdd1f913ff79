// Boxes and cards.
#include "viewkit/widgets/my_container.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "viewkit/theme/app_theme.h"
#include "viewkit/widgets/my_constant.h"

namespace velmora {
namespace {

QMargins rounded(const QMarginsF& m) {
    return m.toMargins();
}

std::optional<MyBorder> resolveBorder(bool bordered, const std::optional<MyBorder>& border) {
    if (!bordered) return std::nullopt;
    if (border) return border;
    return MyBorder{1, QColor::fromRgba(AppTheme::theme().dividerColor)};
}

// The outline a box fills within `area`: a rounded rectangle, or the largest circle centred in it.
QPainterPath boxPath(const QRectF& area, double radius, bool circle) {
    QPainterPath path;
    if (circle) {
        const double side = qMin(area.width(), area.height());
        path.addEllipse(QRectF(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
    } else {
        path.addRoundedRect(area, radius, radius);
    }
    return path;
}

int g_shadowImages = 0;

}  // namespace

// What a card's shadow image was made for.
struct CardShadowKey {
    QSize size;
    double radius = 0;
    bool circle = false;
    QRgb fill = 0;
    QRgb colour = 0;
    double blur = 0;
    QPointF offset;
    qreal pixelRatio = 1;
    bool operator==(const CardShadowKey&) const = default;
};

// The shadow images made last, by what they were made for: a card made again with the same size and look
// (a page built anew, as the login page is at each step of a login) finds its shadow made.
class ShadowImages {
public:
    static constexpr int kKept = 8;

    static QImage find(const CardShadowKey& key) {
        auto& kept = images();
        for (qsizetype i = 0; i < kept.size(); ++i)
            if (kept[i].first == key) {
                if (i > 0) kept.move(i, 0);
                return kept.front().second;
            }
        return {};
    }
    static void keep(const CardShadowKey& key, const QImage& image) {
        auto& kept = images();
        kept.prepend({key, image});
        while (kept.size() > kKept) kept.removeLast();
    }

private:
    static QList<std::pair<CardShadowKey, QImage>>& images() {
        static QList<std::pair<CardShadowKey, QImage>> kept;
        return kept;
    }
};

// Draws the shadow of one card, from under it. It takes no input and never the focus.
class CardShadow : public QWidget {
public:
    explicit CardShadow(MyCard* card) : _card(card) {
        setObjectName(QStringLiteral("MyCardShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    // Room around the card the blur reaches, in pixels, on each side.
    static int reach(double blur) { return int(std::ceil(blur)) + 1; }
    // The shadow's offset in whole pixels (the widget stands on whole pixels; the rest is in the image).
    static QPoint wholeOffset(const QPointF& offset) {
        return QPoint(int(std::floor(offset.x())), int(std::floor(offset.y())));
    }

    // The widget's place in the parent for the card's geometry there: the card's rectangle moved by the
    // shadow's offset and grown by the blur's reach.
    static QRect placeFor(const QRect& card, const MyShadow& shadow, double blur) {
        const int pad = reach(blur);
        return QRect(card.topLeft() + wholeOffset(shadow.offset), card.size()).adjusted(-pad, -pad, pad, pad);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!_card) return;
        const MyBoxDecoration& decoration = _card->decoration();
        const CardShadowKey key{_card->size(),           decoration.radius,           decoration.circle,
                                decoration.color.rgba(), _card->shadowColor().rgba(), _card->shadowBlur(),
                                _card->shadow().offset,  devicePixelRatioF()};
        if (!(key == _key) || _image.isNull()) {
            _image = ShadowImages::find(key);
            if (_image.isNull()) {
                _image = draw(key);
                ShadowImages::keep(key, _image);
            }
            _key = key;
        }
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), _image);
    }

private:
    // The toolkit's drop-shadow effect on the card's shape in the card's colour, drawn once: the same
    // pixels the effect drew around the card at each of its repaints. The card paints itself over it.
    static QImage draw(const CardShadowKey& key) {
        ++g_shadowImages;
        const int pad = reach(key.blur);
        const QSizeF size(key.size);
        QGraphicsScene scene;
        QGraphicsPathItem* shape = scene.addPath(boxPath(QRectF(QPointF(0, 0), size), key.radius, key.circle),
                                                 Qt::NoPen, QColor::fromRgba(key.fill));
        auto* effect = new QGraphicsDropShadowEffect;
        effect->setColor(QColor::fromRgba(key.colour));
        effect->setBlurRadius(key.blur);
        effect->setOffset(key.offset);
        shape->setGraphicsEffect(effect);
        const QRectF source(QPointF(wholeOffset(key.offset)) - QPointF(pad, pad),
                            size + QSizeF(2 * pad, 2 * pad));
        QImage image((source.size() * key.pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(key.pixelRatio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(QPointF(0, 0), source.size()), source, Qt::IgnoreAspectRatio);
        // The card paints its inside itself: the image keeps only the shadow and the shape's edge.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        const QRectF inside = QRectF(-source.topLeft(), size).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.fillPath(boxPath(inside, std::max(0.0, key.radius - 1.5), key.circle), Qt::black);
        return image;
    }

    QPointer<MyCard> _card;
    CardShadowKey _key;
    QImage _image;
};

MyBox::MyBox(MyBoxDecoration decoration, QWidget* child, std::optional<int> width, std::optional<int> height,
             std::optional<Qt::Alignment> alignment, bool clip, QWidget* parent)
    : QWidget(parent), _decoration(std::move(decoration)), _alignment(alignment), _clip(clip) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(rounded(_decoration.margin + _decoration.padding));
    layout->setSpacing(0);
    if (width) setFixedWidth(*width);
    if (height) setFixedHeight(*height);
    setChild(child);
}

void MyBox::setChild(QWidget* child) {
    auto* box = static_cast<QVBoxLayout*>(layout());
    if (_child) {
        box->removeWidget(_child);
        _child->deleteLater();
    }
    _child = child;
    if (!child) return;
    if (_alignment)
        box->addWidget(child, 0, *_alignment);
    else
        box->addWidget(child);
}

void MyBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area = QRectF(rect()).marginsRemoved(_decoration.margin);
    const double half = _decoration.border ? _decoration.border->width / 2 : 0;
    area.adjust(half, half, -half, -half);
    const QPainterPath path = boxPath(area, _decoration.radius, _decoration.circle);
    painter.fillPath(path, _decoration.color);
    if (_decoration.border)
        painter.strokePath(path, QPen(_decoration.border->color, _decoration.border->width));
    if (_clip && _child)
        _child->setMask(QRegion(path.toFillPolygon().toPolygon()).translated(-_child->pos()));
}

MyContainer::MyContainer(MyContainerOptions o, QWidget* parent)
    : MyBox(resolve(o), o.child, o.width, o.height, o.alignment, o.clip, parent), _onTap(std::move(o.onTap)) {
    if (_onTap) setCursor(Qt::PointingHandCursor);
}

MyBoxDecoration MyContainer::resolve(const MyContainerOptions& o) {
    MyBoxDecoration d;
    d.margin = o.margin      ? *o.margin
               : o.marginAll ? QMarginsF(*o.marginAll, *o.marginAll, *o.marginAll, *o.marginAll)
                             : QMarginsF();
    d.padding = o.padding      ? *o.padding
                : o.paddingAll ? QMarginsF(*o.paddingAll, *o.paddingAll, *o.paddingAll, *o.paddingAll)
                               : QMarginsF(16, 16, 16, 16);
    d.color = o.color ? *o.color : QColor::fromRgba(AppTheme::theme().cardColor);
    d.radius = o.borderRadiusAll.value_or(MyConstant::constant().containerRadius);
    d.border = resolveBorder(o.bordered, o.border);
    return d;
}

void MyContainer::mouseReleaseEvent(QMouseEvent* event) {
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        _onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

MyCard::MyCard(MyCardOptions o, QWidget* parent)
    : MyBox(resolve(o), o.child, o.width, o.height, std::nullopt, o.clip, parent),
      _shadow(o.shadow.value_or(MyShadow())) {
    placeShadow();
}

MyCard::~MyCard() {
    delete _shadowView.data();
}

QWidget* MyCard::shadowView() const {
    return _shadowView.data();
}

int MyCard::shadowImagesMade() {
    return g_shadowImages;
}

bool MyCard::event(QEvent* event) {
    const bool handled = MyBox::event(event);
    switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        // Shown or hidden while its parent is not on screen: only these say so.
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::ZOrderChange:
            placeShadow();
            break;
        default:
            break;
    }
    return handled;
}

void MyCard::placeShadow() {
    QWidget* parent = isWindow() ? nullptr : parentWidget();
    // A shadow without blur and offset lies wholly under an opaque card: there is nothing to draw.
    const bool hidden = shadowBlur() <= 0 && _shadow.offset.isNull() && _decoration.color.alpha() == 255;
    if (!parent || hidden) {
        // A card on its own (a window, or not yet in one) has nothing to cast its shadow on.
        if (_shadowView) _shadowView->hide();
        return;
    }
    if (!_shadowView) _shadowView = new CardShadow(this);
    if (_shadowView->parentWidget() != parent) _shadowView->setParent(parent);
    const QRect place = CardShadow::placeFor(geometry(), _shadow, shadowBlur());
    if (_shadowView->geometry() != place) _shadowView->setGeometry(place);
    // Directly under the card (restacking repaints, so only when something came between).
    QWidget* below = nullptr;
    for (QObject* sibling : parent->children()) {
        if (sibling == this) break;
        if (sibling->isWidgetType()) below = static_cast<QWidget*>(sibling);
    }
    if (below != _shadowView) _shadowView->stackUnder(this);
    _shadowView->setVisible(!isHidden());
}

MyBoxDecoration MyCard::resolve(const MyCardOptions& o) {
    MyBoxDecoration d;
    d.circle = o.shape == MyCardShape::circle;
    d.radius =
        d.circle ? 0 : o.borderRadius.value_or(o.borderRadiusAll.value_or(MyConstant::constant().cardRadius));
    d.color = o.color ? *o.color : QColor::fromRgba(AppTheme::theme().cardColor);
    d.border = resolveBorder(o.bordered, o.border);
    d.padding = o.padding      ? *o.padding
                : o.paddingAll ? QMarginsF(*o.paddingAll, *o.paddingAll, *o.paddingAll, *o.paddingAll)
                               : QMarginsF(16, 16, 16, 16);
    return d;
}

QColor MyCard::shadowColor() const {
    QColor color = QColor::fromRgba(AppTheme::theme().shadowColor);
    color.setAlpha(_shadow.alpha);
    return color;
}

}  // namespace velmora
