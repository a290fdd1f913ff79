// The process signing page. This first form shows the page's grey surface under the header with the
// brand, provides the page's signing controller and starts the case loading once it has been laid out;
// the signing layers arrive later.
#pragma once

#include <QWidget>
#include <memory>

#include "helpers/widgets/custom_page_route.h"

namespace velmora::process {

class SignerBloc;

class SigningPage : public QWidget {
    Q_OBJECT
public:
    explicit SigningPage(QWidget* parent = nullptr);
    // Closes the page's controller.
    ~SigningPage() override;
    static CustomPageRoute route();

    const std::shared_ptr<SignerBloc>& bloc() const { return _bloc; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<SignerBloc> _bloc;
    bool _loadingStarted = false;
};

}  // namespace velmora::process
