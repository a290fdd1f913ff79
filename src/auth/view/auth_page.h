// The login page. This first form shows the brand on the login card; the form arrives with the login.
#pragma once

#include <QWidget>

#include "helpers/widgets/custom_page_route.h"

namespace velmora::standalone {

class AuthPage : public QWidget {
    Q_OBJECT
public:
    explicit AuthPage(QWidget* parent = nullptr);
    static CustomPageRoute route();
};

}  // namespace velmora::standalone
