// The organisation sign-in page: an embedded browser on the authorisation address, in the browser
// profile kept in the embedded-browser folder of the data folder. Each navigation goes through the
// sign-in's navigation decision: the redirect back is never loaded, its values go to the login
// controller. Every permission the page asks for is denied; it has no context menu and no scripts of ours.
#pragma once

#include <QWidget>
#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace velmora::standalone {

class AuthBloc;
class EntraNavigationDecision;

class OauthForm : public QWidget {
    Q_OBJECT
public:
    explicit OauthForm(std::shared_ptr<AuthBloc> bloc, QWidget* parent = nullptr);
    ~OauthForm() override;

    QWebEngineView* view() const { return _view; }
    const EntraNavigationDecision& decision() const { return *_decision; }

    // The sign-in browser profile: made once, on first use, over the embedded-browser folder (in memory
    // only when the program made none); kept until the program ends.
    static QWebEngineProfile* profile();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<AuthBloc> _bloc;
    std::unique_ptr<EntraNavigationDecision> _decision;
    QWebEngineView* _view;
    bool _loaded = false;
};

}  // namespace velmora::standalone
