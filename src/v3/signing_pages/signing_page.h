// The process signing page. This first form shows the page's grey surface under the header with the
// brand; the signing layers arrive with the signing controller.
#pragma once

#include <QWidget>

#include "helpers/widgets/custom_page_route.h"

namespace velmora::process {

class SigningPage : public QWidget {
    Q_OBJECT
public:
    explicit SigningPage(QWidget* parent = nullptr);
    static CustomPageRoute route();
};

}  // namespace velmora::process
