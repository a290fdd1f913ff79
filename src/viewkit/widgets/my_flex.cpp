// The responsive grid and its wrapping layout.
#include "viewkit/widgets/my_flex.h"

#include <QVBoxLayout>
#include <cmath>

namespace velmora {
namespace {

// Places the items' boxes left to right, wrapping to a new run when a box does not fit.
class FlexLayout : public QLayout {
public:
    explicit FlexLayout(MyFlex* flex) : QLayout(flex), _flex(flex) { setContentsMargins(0, 0, 0, 0); }
    // Frees the layout items only; the widgets they stand for belong to the MyFlex as their
    // parent.
    ~FlexLayout() override {
        while (!_items.isEmpty()) delete _items.takeFirst();
    }
    void addItem(QLayoutItem* item) override { _items << item; }
    int count() const override { return static_cast<int>(_items.size()); }
    // Gives null past the end, which is how Qt's walks over a layout know where to stop.
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same arrangement as setGeometry without moving the items, so the height asked for
    // and the height used follow one rule.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // The widest and the tallest minimum among the items, not their sum, because the items can
    // wrap below each other.
    QSize minimumSize() const override {
        QSize size;
        for (QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Places the rows from getGrouped one below the other and returns the height they take. The
    // media type comes from the width of the whole window, while the column widths come from this
    // box.
    int arrange(const QRect& rect, bool apply) const {
        const MyScreenMediaType type = MyScreenMedia::getTypeFromWidth(_flex->window()->width());
        const MyFlexOptions& o = _flex->options();
        // With no spacing set the boxes touch, and the gutter lies inside them as the margins from
        // getPadding.
        const double spacing = o.spacing.value_or(0);
        const double runSpacing = o.runSpacing.value_or(MyScreenMedia::flexSpacing);
        int x = rect.x();
        int y = rect.y();
        int runHeight = 0;
        bool first = true;
        for (const QList<MyFlexItem*>& row : _flex->getGrouped(type)) {
            // A row narrower than the box is placed by the items' alignment.
            // An item's columns give its width, never less than its content needs (within the box): a
            // card of a narrow window keeps its logo and its lines whole.
            const auto widthOf = [&](MyFlexItem* item) {
                const int columns = MyFlex::boxWidth(rect.width(), item->columns(type));
                // In a box 300 wide, 3 columns give 75; an item that needs 120 gets 120, and one
                // that needs 400 is held to 300.
                return qMin(rect.width(), qMax(columns, item->minimumSizeHint().width()));
            };
            int rowWidth = static_cast<int>(spacing) * static_cast<int>(row.size() - 1);
            for (MyFlexItem* item : row) rowWidth += widthOf(item);
            // Content minimums can make a row wider than the box; free is then 0 and the row
            // starts at the left edge. With 200 free, centring indents by 100 and right alignment
            // by 200.
            const int free = qMax(0, rect.width() - rowWidth);
            const int indent = o.alignment & Qt::AlignHCenter ? free / 2
                               : o.alignment & Qt::AlignRight ? free
                                                              : 0;
            for (int i = 0; i < row.size(); ++i) {
                MyFlexItem* item = row.at(i);
                const int width = widthOf(item);
                // Each grouped row starts a new run. The very first item is left out, so no run
                // spacing is added above the grid.
                if (i == 0 && !first) {
                    x = rect.x();
                    y += runHeight + static_cast<int>(runSpacing);
                    runHeight = 0;
                }
                if (i == 0) x += indent;
                // Wraps within a row that its content minimums made too wide. QRect::right() is
                // one less than the true edge, hence the + 1: in a box 300 wide at 0, an item
                // ending at 300 still fits.
                if (!first && i > 0 && x + width > rect.right() + 1) {
                    x = rect.x();
                    y += runHeight + static_cast<int>(runSpacing);
                    runHeight = 0;
                }
                const QMargins padding = _flex->getPadding(i, static_cast<int>(row.size())).toMargins();
                // Set in the measuring pass too, and before the height is asked for, because the
                // margins narrow the room for the child and so can change its height.
                item->setContentsMargins(padding);
                const int height =
                    item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
                if (apply) item->setGeometry(QRect(x, y, width, height));
                x += width + static_cast<int>(spacing);
                runHeight = qMax(runHeight, height);
                first = false;
            }
        }
        // Run spacing is added only when a new run starts, so none trails the last one, and a grid
        // with nothing to place has height 0.
        return y + runHeight - rect.y();
    }

    MyFlex* _flex;
    QList<QLayoutItem*> _items;
};

}  // namespace

MyFlexItem::MyFlexItem(QWidget* child, QString sizes, QWidget* parent)
    : QWidget(parent), _child(child), _sizes(std::move(sizes)) {
    auto* layout = new QVBoxLayout(this);
    // The layout adds no margins of its own, so the child is inset only by the widget margins that
    // FlexLayout::arrange sets.
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

MyFlex::MyFlex(QList<MyFlexItem*> children, MyFlexOptions options, QWidget* parent)
    : QWidget(parent), _children(std::move(children)), _options(options) {
    auto* layout = new FlexLayout(this);
    for (MyFlexItem* item : _children) layout->addWidget(item);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A narrower grid can wrap into more runs, so its height depends on its width, and the policy
    // tells the parent's layout so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Fills rows of up to 12 columns in order and never goes back to fill a gap: 6, 6, 4, 12 becomes
// [6, 6], [4], [12]. A single entry above 12 gets a row of its own, and the check for an empty row
// keeps a blank one from going before it.
QList<QList<int>> MyFlex::groupColumns(const QList<int>& columns) {
    QList<QList<int>> rows;
    QList<int> row;
    int count = 0;
    for (int c : columns) {
        count += c;
        if (count > 12) {
            if (!row.isEmpty()) rows << row;
            row = {c};
            count = c;
        } else {
            row << c;
        }
    }
    if (!row.isEmpty()) rows << row;
    return rows;
}

// Follows the same rule as groupColumns, so a change to one belongs in both. Items not shown as a
// block at this media type are skipped before counting and use up no columns.
QList<QList<MyFlexItem*>> MyFlex::getGrouped(MyScreenMediaType type) const {
    QList<QList<MyFlexItem*>> rows;
    QList<MyFlexItem*> row;
    int count = 0;
    for (MyFlexItem* item : _children) {
        if (item->display().value(type) != MyDisplayType::block) continue;
        const int columns = item->columns(type);
        count += columns;
        if (count > 12) {
            if (!row.isEmpty()) rows << row;
            row = {item};
            count = columns;
        } else {
            row << item;
        }
    }
    if (!row.isEmpty()) rows << row;
    return rows;
}

// Neighbours each give half the gutter. With a gutter of 16, three items get left and right
// margins of 0 and 8, 8 and 8, 8 and 0, so the outer edges stay flush; contentPadding gives 8 and
// 8 to each of them.
QMarginsF MyFlex::padding(int index, int rowLength, double gutter, bool contentPadding) {
    const double half = gutter / 2;
    if (contentPadding) return QMarginsF(half, 0, half, 0);
    return QMarginsF(index == 0 ? 0 : half, 0, index == rowLength - 1 ? 0 : half, 0);
}

QMarginsF MyFlex::getPadding(int index, int rowLength) const {
    return padding(index, rowLength, _options.spacing.value_or(MyScreenMedia::flexSpacing),
                   _options.contentPadding);
}

// Rounds down so that the boxes of a full row never add up to more than the width: three of 4
// columns in 100 take 33 each, 99 in all.
int MyFlex::boxWidth(double available, int columns) {
    return static_cast<int>(std::floor(available * columns / 12.0));
}

}  // namespace velmora
