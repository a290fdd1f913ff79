// A question over its window: the veil, the card and its choices.
#include "viewkit/widgets/question_veil.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/brand/abstract_color.h"
#include "viewkit/widgets/my_container.h"
#include "viewkit/widgets/my_shadow.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora {
namespace {

constexpr int kCardMargin = 16;
constexpr int kCardPadding = 24;

}  // namespace

QuestionVeil::QuestionVeil(QWidget* parent) : QWidget(parent) {
    parent->installEventFilter(this);
}

QPushButton* QuestionVeil::choiceButton(const QString& name, QRgb colour, bool filled) {
    auto* made = new QPushButton;
    made->setObjectName(name);
    made->setCursor(Qt::PointingHandCursor);
    made->setMinimumHeight(36);
    made->setAutoDefault(false);
    const QString hex = QColor::fromRgba(colour).name();
    made->setStyleSheet(
        filled
            ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px;"
                             " padding: 0 18px; font-weight: 600; }")
                  .arg(hex)
            : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                             " border-radius: 4px; padding: 0 18px; font-weight: 600; }")
                  .arg(hex));
    return made;
}

QVBoxLayout* QuestionVeil::startCard(const QString& titleName) {
    _content = new QWidget;
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    _title = MyText::titleMedium(QString(), {.color = QColor::fromRgba(palette::kBlue), .fontSize = 18});
    _title->setObjectName(titleName);
    _column->addWidget(_title);
    _column->addWidget(filledLine(palette::kPaleGrey));
    return _column;
}

void QuestionVeil::finishCard(const QString& cardName, QPushButton* stay, const QList<QPushButton*>& others) {
    _choices = new QBoxLayout(QBoxLayout::LeftToRight);
    _choices->setSpacing(10);
    _choices->addWidget(stay);
    _choices->addStretch(1);
    for (QPushButton* b : others) _choices->addWidget(b);
    _choiceButtons = QList<QPushButton*>{stay} + others;
    _column->addSpacing(4);
    _column->addLayout(_choices);
    _card = new MyCard({.child = _content,
                        .padding = QMarginsF(kCardPadding, 16, kCardPadding, 20),
                        .color = QColor(Qt::white),
                        .borderRadiusAll = 10,
                        .shadow = MyShadow(6)},
                       this);
    _card->setObjectName(cardName);
}

void QuestionVeil::placeCard(int cardWidth) {
    if (!parentWidget() || !_card || !_choices) return;
    setGeometry(parentWidget()->rect());
    // The buttons' widths are their style's, which applies once they are polished.
    ensurePolished();
    const int width = std::min(cardWidth, std::max(0, this->width() - 2 * kCardMargin));
    int row = 0;
    for (const QPushButton* b : _choiceButtons)
        if (!b->isHidden()) row += b->sizeHint().width() + _choices->spacing();
    _choices->setDirection(row <= width - kCardPadding * 2 ? QBoxLayout::LeftToRight
                                                           : QBoxLayout::BottomToTop);
    // Qt lays out only what is shown: texts set while the question was hidden leave the card with the
    // measures of what it held before (a shorter notice, say, cutting the question's last line). Laid out
    // here, the card measures what it holds now.
    _content->layout()->activate();
    const int height =
        std::min(_card->hasHeightForWidth() ? _card->heightForWidth(width) : _card->sizeHint().height(),
                 std::max(0, this->height() - 2 * kCardMargin));
    _card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

bool QuestionVeil::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

void QuestionVeil::paintEvent(QPaintEvent*) {
    paintVeil(this, palette::kSlate, 0.4);
}

void QuestionVeil::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the veil takes every press outside the card
}

}  // namespace velmora
