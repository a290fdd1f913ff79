// The page route through which every screen is opened: a builder of the page.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace velmora {

struct CustomPageRoute {
    std::function<QWidget*()> builder;
    // The page's name, for logs and tests.
    QString name;

    QWidget* build() const { return builder ? builder() : nullptr; }
};

}  // namespace velmora
