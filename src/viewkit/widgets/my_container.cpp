// Boxes and cards.
#include "viewkit/widgets/my_container.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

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

}  // namespace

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
    QPainterPath path;
    if (_decoration.circle) {
        const double side = qMin(area.width(), area.height());
        path.addEllipse(QRectF(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
    } else {
        path.addRoundedRect(area, _decoration.radius, _decoration.radius);
    }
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
    auto* effect = new QGraphicsDropShadowEffect(this);
    effect->setColor(shadowColor());
    // The painted blur covers the blur radius plus the spread around the box.
    effect->setBlurRadius(_shadow.blurRadius + _shadow.spreadRadius * 2);
    effect->setOffset(_shadow.offset);
    setGraphicsEffect(effect);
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
