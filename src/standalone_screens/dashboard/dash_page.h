// The dashboard page: the standalone interface's optional start page after a login. It provides its own
// controller, made with the page and closed with it, and lays out the header over the scrolling body;
// extra-small windows get the small layout.
#pragma once

#include <QWidget>
#include <memory>

#include "viewkit/widgets/custom_page_route.h"

namespace velmora {
class MyResponsive;
}

namespace velmora::standalone {

class DashBloc;
class DashBody;
class DashTop;

class DashPage : public QWidget {
    Q_OBJECT
public:
    explicit DashPage(QWidget* parent = nullptr);
    ~DashPage() override;
    // Logs "ROUTING " with the settings document's customer code and answers the route to a new page.
    static CustomPageRoute route();

    const std::shared_ptr<DashBloc>& bloc() const { return _bloc; }
    DashTop* top() const;
    DashBody* body() const;

private:
    std::shared_ptr<DashBloc> _bloc;
    MyResponsive* _responsive = nullptr;
};

}  // namespace velmora::standalone
