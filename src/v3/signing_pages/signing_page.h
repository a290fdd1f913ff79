// The process signing page. It provides the page's signing controller, starts the case loading once it
// has been laid out, and on each newest controller state lays the layout model out again and places its
// layers: the brand bar, the body's loading overlay in the loading rectangle, the start-up overlay
// over the window while the process is pending and the completion dialog over the window while a
// completion is open; when the process or the page has failed, the error body
// in the body rectangle instead. Layers are made once and only moved and shown or hidden.
#pragma once

#include <QWidget>
#include <memory>

#include "helpers/widgets/custom_page_route.h"

namespace velmora::process {

class SignerBloc;
class SigningBodyError;
class SigningComplete;
class SigningInitLoading;
class SigningLoadingCenter;

class SigningPage : public QWidget {
    Q_OBJECT
public:
    explicit SigningPage(QWidget* parent = nullptr);
    // Closes the page's controller.
    ~SigningPage() override;
    static CustomPageRoute route();

    const std::shared_ptr<SignerBloc>& bloc() const { return _bloc; }
    SigningInitLoading* startOverlay() const { return _startOverlay; }
    SigningLoadingCenter* bodyOverlay() const { return _bodyOverlay; }
    SigningBodyError* errorBody() const { return _errorBody; }
    SigningComplete* completeDialog() const { return _complete; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void place();

    std::shared_ptr<SignerBloc> _bloc;
    QWidget* _layers;
    QWidget* _brandBar;
    SigningLoadingCenter* _bodyOverlay;
    SigningInitLoading* _startOverlay;
    SigningBodyError* _errorBody;
    SigningComplete* _complete;
    bool _failed = false;
    bool _loadingStarted = false;
};

}  // namespace velmora::process
