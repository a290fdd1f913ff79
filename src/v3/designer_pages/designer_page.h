// The page for every role other than the signer's. It has a signing controller of its own, made when the
// page first has room to show (never on an extra-small window), lays the layout model out on each of its
// states and shows the start-up loading overlay while the process is pending. Nothing here starts the
// loading of the case, so the overlay stays.
#pragma once

#include <QWidget>
#include <memory>

#include "helpers/widgets/custom_page_route.h"

namespace velmora {
class BlocProviderBase;
}

namespace velmora::process {

class SignerBloc;
class SigningInitLoading;

class DesignerPage : public QWidget {
    Q_OBJECT
public:
    explicit DesignerPage(QWidget* parent = nullptr);
    // Closes the page's controller when it was made.
    ~DesignerPage() override;
    static CustomPageRoute route();

    // The page's controller, null until the page first had room to show.
    std::shared_ptr<SignerBloc> bloc() const;
    SigningInitLoading* overlay() const { return _overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshLayout();
    void applyState();

    BlocProviderBase* _provider;
    QWidget* _content;
    SigningInitLoading* _overlay;
    bool _applying = false;
};

}  // namespace velmora::process
