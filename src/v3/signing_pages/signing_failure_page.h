// The page the process interface ends on when its start fails: the brand and the recorded error.
#pragma once

#include <QWidget>

#include "helpers/widgets/custom_page_route.h"

namespace velmora::process {

class SigningFailurePage : public QWidget {
    Q_OBJECT
public:
    explicit SigningFailurePage(QWidget* parent = nullptr);
    static CustomPageRoute route();
    // "[" code "-" sub-code "]: " of the recorded error.
    static QString errorLine();
};

}  // namespace velmora::process
