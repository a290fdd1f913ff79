// The workspace page. This first form shows the workspace's frame; the workspace arrives with it.
#pragma once

#include <QWidget>

#include "helpers/widgets/custom_page_route.h"

namespace velmora::standalone {

class OmniPage : public QWidget {
    Q_OBJECT
public:
    explicit OmniPage(QWidget* parent = nullptr);
    static CustomPageRoute route();
};

}  // namespace velmora::standalone
