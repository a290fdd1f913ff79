// Width classes, size texts and the twelve-column grid.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/utils/list_extension.h"
#include "viewkit/widgets/my_flex.h"
#include "viewkit/widgets/my_responsive.h"
#include "viewkit/widgets/my_spacing.h"

using namespace velmora;
using T = MyScreenMediaType;

// The pairs sit on both sides of each limit. A width equal to a limit already belongs to the wider
// class, so 575.9 is xs and 576 is sm; 0 and 5000 still get the outermost classes.
TEST(LayoutTest, WidthClasses) {
    const QList<QPair<double, T>> cases{{0, T::xs},    {575.9, T::xs}, {576, T::sm},   {767, T::sm},
                                        {768, T::md},  {1199, T::md},  {1200, T::lg},  {1399, T::lg},
                                        {1400, T::xl}, {1799, T::xl},  {1800, T::xxl}, {5000, T::xxl}};
    for (const auto& [width, type] : cases) EXPECT_EQ(MyScreenMedia::getTypeFromWidth(width), type) << width;
}

TEST(LayoutTest, SizeTexts) {
    // The columns are listed from xs up to xxl. A class the text doesn't name takes the value of
    // the nearest narrower class that is named, or 12 if there is none: "xxl-4 lg-4 md-5 sm-5"
    // leaves xs at 12 and gives xl the 4 of lg. An unreadable number such as "md-x" counts as not
    // named, and a double space does no harm.
    const QList<QPair<QString, QList<int>>> cases{
        {"xxl-4 lg-4 md-5 sm-5", {12, 5, 5, 4, 4, 4}},
        {"xl-12 md-12 sm-12", {12, 12, 12, 12, 12, 12}},
        {"", {12, 12, 12, 12, 12, 12}},
        {"md-x", {12, 12, 12, 12, 12, 12}},
        {"xxl-4", {12, 12, 12, 12, 12, 4}},
        {"xs-6  lg-3", {6, 6, 6, 3, 3, 3}},
    };
    for (const auto& [text, columns] : cases) {
        const auto flex = MyScreenMedia::getFlexedDataFromString(text);
        EXPECT_EQ(flex.values(), columns) << text.toStdString();
    }
}

TEST(LayoutTest, RowsAndGutters) {
    // A row ends when the next item would take its sum past 12: 8 + 8 is 16, so each 8 stands
    // alone, while 6 + 6 fills a row exactly and the 12 starts another.
    EXPECT_EQ(MyFlex::groupColumns({8, 8, 8}), (QList<QList<int>>{{8}, {8}, {8}}));
    EXPECT_EQ(MyFlex::groupColumns({6, 6, 12}), (QList<QList<int>>{{6, 6}, {12}}));
    EXPECT_EQ(MyFlex::groupColumns({4, 4, 4, 4}), (QList<QList<int>>{{4, 4, 4}, {4}}));
    // Neighbours share the gutter of 24, half each, and the outer sides of the row stay at 0. With
    // the last argument true, the outer sides get their 12 as well.
    const QList<QMarginsF> three{MyFlex::padding(0, 3, 24, false), MyFlex::padding(1, 3, 24, false),
                                 MyFlex::padding(2, 3, 24, false)};
    EXPECT_EQ(three, (QList<QMarginsF>{{0, 0, 12, 0}, {12, 0, 12, 0}, {12, 0, 0, 0}}));
    EXPECT_EQ(MyFlex::padding(0, 1, 24, false), QMarginsF());
    EXPECT_EQ(MyFlex::padding(0, 1, 24, true), QMarginsF(12, 0, 12, 0));
    // 1000 * 5 / 12 is 416.67; the fraction is dropped, not rounded up.
    EXPECT_EQ(MyFlex::boxWidth(1000, 5), 416);
    EXPECT_EQ(MySpacing::xy(3, 4), QMarginsF(3, 4, 3, 4));
    EXPECT_EQ(MySpacing::only(1, 2), QMarginsF(0, 1, 2, 0));
    EXPECT_EQ(mapIndexed(QList<QString>{"a", "b"},
                         [](qsizetype i, const QString& s) { return s + QString::number(i); }),
              (QStringList{"a0", "b1"}));
}

TEST(LayoutTest, GridPlacesItemsInTheWindow) {
    QWidget window;
    window.resize(1300, 600);  // lg
    QList<MyFlexItem*> items;
    for (int i = 0; i < 4; ++i) items << new MyFlexItem(new QWidget, "lg-4 md-6");
    // At lg each item takes 4 of 12 columns, 400 of the 1200 pixels, so three fill the first row
    // and the fourth wraps below them.
    auto* flex = new MyFlex(items, {.contentPadding = false});
    flex->setParent(&window);
    flex->setGeometry(0, 0, 1200, 600);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(flex->getGrouped(T::lg).size(), 2);
    EXPECT_EQ(items[0]->geometry().x(), 0);
    EXPECT_EQ(items[1]->geometry().x(), 400);
    EXPECT_EQ(items[2]->geometry().width(), 400);
    EXPECT_GT(items[3]->geometry().y(), items[0]->geometry().y());
    EXPECT_EQ(items[1]->contentsMargins(), QMargins(12, 0, 12, 0));
    EXPECT_EQ(items[2]->contentsMargins(), QMargins(12, 0, 0, 0));
}

TEST(LayoutTest, GridPlacesANarrowRowByItsAlignment) {
    // The single item is 400 wide in a row of 1200, which leaves 800 free: none of it, half or all
    // goes before the item.
    const std::pair<Qt::Alignment, int> cases[] = {
        {Qt::AlignLeft, 0}, {Qt::AlignHCenter, 400}, {Qt::AlignRight, 800}};
    for (const auto& [alignment, x] : cases) {
        QWidget window;
        window.resize(1300, 600);  // lg
        auto* item = new MyFlexItem(new QWidget, "lg-4 md-6");
        auto* flex = new MyFlex({item}, {.alignment = alignment});
        flex->setParent(&window);
        flex->setGeometry(0, 0, 1200, 600);
        window.show();
        QApplication::processEvents();
        // The height is taken from the item itself, so only its position and width are checked.
        EXPECT_EQ(item->geometry(), QRect(x, 0, 400, item->geometry().height())) << int(alignment);
    }
}

TEST(LayoutTest, ResponsiveBuildsAgainOnlyWhenTheClassChanges) {
    QWidget window;
    window.resize(500, 400);
    QList<T> built;
    auto* responsive = new MyResponsive(
        [&](QWidget*, QSize, T type) {
            // Each call of the builder is recorded, so a needless build at 560, still xs like 500,
            // would show as a second xs in the list.
            built << type;
            return new QWidget;
        },
        &window);
    window.show();
    QApplication::processEvents();
    window.resize(560, 400);
    QApplication::processEvents();
    window.resize(1250, 400);
    QApplication::processEvents();
    EXPECT_EQ(built, (QList<T>{T::xs, T::lg}));
    EXPECT_EQ(responsive->currentType(), T::lg);
}
