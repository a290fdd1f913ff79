// The white splash page with a circular progress indicator in its centre.
#pragma once

#include <QWidget>

#include "viewkit/widgets/custom_page_route.h"

namespace velmora::standalone {

class SplashPage : public QWidget {
    Q_OBJECT
public:
    explicit SplashPage(QWidget* parent = nullptr);
    static CustomPageRoute route();
};

}  // namespace velmora::standalone
