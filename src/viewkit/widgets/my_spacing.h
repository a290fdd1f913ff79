// Spacing values: insets (left, top, right, bottom) and empty boxes of a given size.
#pragma once

#include <QMarginsF>
#include <QWidget>
#include <optional>

namespace velmora {

class MySpacing {
public:
    static QMarginsF only(std::optional<double> top = {}, std::optional<double> right = {},
                          std::optional<double> bottom = {}, std::optional<double> left = {}) {
        return QMarginsF(left.value_or(0), top.value_or(0), right.value_or(0), bottom.value_or(0));
    }
    static QMarginsF all(double v) { return QMarginsF(v, v, v, v); }
    static QMarginsF x(double v) { return QMarginsF(v, 0, v, 0); }
    static QMarginsF y(double v) { return QMarginsF(0, v, 0, v); }
    static QMarginsF xy(double h, double v) { return QMarginsF(h, v, h, v); }
    static QMarginsF right(double v) { return QMarginsF(0, 0, v, 0); }
    static QMarginsF horizontal() { return x(10); }
    static QMarginsF zero() { return QMarginsF(); }
    // Empty boxes; the caller owns them (usually by adding them to a layout).
    static QWidget* width(double v);
    static QWidget* height(double v);
    // The screen's reserved top area: none on a desktop window.
    static double safeAreaTop(const QWidget*) { return 0; }
};

}  // namespace velmora
