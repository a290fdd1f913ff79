// The page the process interface ends on when its start fails: the error body on the grey surface, placed
// by the layout model (at start-up it covers the window). It redraws on the newest state of the signing
// controller provided above it.
#pragma once

#include <QWidget>

#include "viewkit/widgets/custom_page_route.h"

namespace velmora::process {

class SigningBodyError;

class SigningFailurePage : public QWidget {
    Q_OBJECT
public:
    explicit SigningFailurePage(QWidget* parent = nullptr);
    static CustomPageRoute route();
    // The recorded error as the error body tells it.
    static QString errorLine();
    SigningBodyError* body() const { return _body; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyState();
    void place();

    SigningBodyError* _body;
    bool _watching = false;
};

}  // namespace velmora::process
