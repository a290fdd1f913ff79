// The dashboard page. This first form shows the top bar with the brand; the dashboard arrives with it.
#pragma once

#include <QWidget>

#include "helpers/widgets/custom_page_route.h"

namespace velmora::standalone {

class DashPage : public QWidget {
    Q_OBJECT
public:
    explicit DashPage(QWidget* parent = nullptr);
    // Logs "ROUTING " and the route it builds.
    static CustomPageRoute route();
};

}  // namespace velmora::standalone
