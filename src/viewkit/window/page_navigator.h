// The page stack of a root shell: a home page, and routes that replace the whole stack.
#pragma once

#include <QList>
#include <QStackedWidget>

#include "viewkit/widgets/custom_page_route.h"

namespace velmora {

class PageNavigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageNavigator(QWidget* home = nullptr, QWidget* parent = nullptr);

    // Pushes the route's page and removes every page under it.
    QWidget* pushAndRemoveAll(const CustomPageRoute& route);
    // Pushes the route's page over the current one.
    QWidget* push(const CustomPageRoute& route);

    QWidget* currentPage() const { return currentWidget(); }
    QString currentRouteName() const { return _names.isEmpty() ? QString() : _names.last(); }
    int depth() const { return count(); }

Q_SIGNALS:
    void routeChanged(const QString& name);

private:
    QStringList _names;
};

}  // namespace velmora
