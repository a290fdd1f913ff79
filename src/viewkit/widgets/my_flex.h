// The twelve-column responsive grid: items with a column count per width class are grouped into rows
// of at most twelve columns and laid out in one wrapping run.
#pragma once

#include <QLayout>
#include <QList>
#include <QMarginsF>
#include <QWidget>
#include <optional>

#include "viewkit/widgets/my_screen_media.h"

namespace velmora {

class MyFlexItem : public QWidget {
    Q_OBJECT
public:
    MyFlexItem(QWidget* child, QString sizes, QWidget* parent = nullptr);

    QMap<MyScreenMediaType, int> flex() const { return MyScreenMedia::getFlexedDataFromString(_sizes); }
    QMap<MyScreenMediaType, MyDisplayType> display() const {
        return MyScreenMedia::getDisplayDataFromString(QString());
    }
    int columns(MyScreenMediaType type) const { return flex().value(type, 12); }
    QWidget* child() const { return _child; }

private:
    QWidget* _child;
    QString _sizes;
};

struct MyFlexOptions {
    Qt::Alignment alignment = Qt::AlignLeft;    // of items within a row
    Qt::Alignment runAlignment = Qt::AlignTop;  // of the rows
    bool contentPadding = true;
    std::optional<double> spacing{};
    std::optional<double> runSpacing{};
};

class MyFlex : public QWidget {
    Q_OBJECT
public:
    explicit MyFlex(QList<MyFlexItem*> children, MyFlexOptions options = {}, QWidget* parent = nullptr);

    // Rows of items for a width class; a row closes when its columns would exceed twelve.
    QList<QList<MyFlexItem*>> getGrouped(MyScreenMediaType type) const;
    // Left and right padding of the item at `index` of a row of `rowLength` items.
    QMarginsF getPadding(int index, int rowLength) const;

    static QList<QList<int>> groupColumns(const QList<int>& columns);
    static QMarginsF padding(int index, int rowLength, double gutter, bool contentPadding);
    // The width of an item's box: floor(available * columns / 12).
    static int boxWidth(double available, int columns);

    const QList<MyFlexItem*>& items() const { return _children; }
    const MyFlexOptions& options() const { return _options; }

private:
    QList<MyFlexItem*> _children;
    MyFlexOptions _options;
};

}  // namespace velmora
