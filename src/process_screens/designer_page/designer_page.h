// The page for every role other than the signer's. It has a signing controller of its own, made when the
// page first has room to show (never on an extra-small window), lays the layout model out on each of its
// states and shows the start-up loading overlay while the process is pending. Nothing here starts the
// loading of the case, so the overlay stays.
#pragma once

#include "process_screens/signing_page/signer_page_base.h"
#include "viewkit/widgets/custom_page_route.h"

namespace velmora::process {

class SigningInitLoading;

class DesignerPage : public SignerPageBase {
    Q_OBJECT
public:
    explicit DesignerPage(QWidget* parent = nullptr);
    static CustomPageRoute route();

    SigningInitLoading* overlay() const { return _overlay; }

protected:
    void applyState() override;

private:
    SigningInitLoading* _overlay;
};

}  // namespace velmora::process
