// The page for every role other than the signer's: the start-up loading overlay on the grey surface.
#pragma once

#include <QWidget>

#include "helpers/widgets/custom_page_route.h"

namespace velmora::process {

class DesignerPage : public QWidget {
    Q_OBJECT
public:
    explicit DesignerPage(QWidget* parent = nullptr);
    static CustomPageRoute route();
};

}  // namespace velmora::process
