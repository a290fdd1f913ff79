// The page stack.
#include "viewkit/window/page_navigator.h"

namespace velmora {

PageNavigator::PageNavigator(QWidget* home, QWidget* parent) : QStackedWidget(parent) {
    if (home) {
        addWidget(home);
        _names << QStringLiteral("/");
    }
}

QWidget* PageNavigator::push(const CustomPageRoute& route) {
    QWidget* page = route.build();
    if (!page) return nullptr;
    addWidget(page);
    setCurrentWidget(page);
    _names << route.name;
    Q_EMIT routeChanged(route.name);
    return page;
}

QWidget* PageNavigator::pushAndRemoveAll(const CustomPageRoute& route) {
    QWidget* page = route.build();
    if (!page) return nullptr;
    addWidget(page);
    setCurrentWidget(page);
    while (count() > 1) {
        QWidget* old = widget(0);
        removeWidget(old);
        old->deleteLater();
    }
    _names = {route.name};
    Q_EMIT routeChanged(route.name);
    return page;
}

}  // namespace velmora
