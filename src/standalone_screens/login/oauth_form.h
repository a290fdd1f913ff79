// The organisation sign-in page: an embedded browser on the authorisation address, in the browser
// profile kept in the embedded-browser folder of the data folder. Each navigation goes through the
// sign-in's navigation decision: the redirect back is never loaded, its values go to the login
// controller. Every permission the page asks for is denied; it has no context menu and no scripts of ours.
// The browser comes from the sign-in browser module, loaded when the first page opens; without the module
// the page says the sign-in is not available.
#pragma once

#include <QWidget>
#include <memory>

namespace velmora::standalone {

class AuthBloc;
class EntraNavigationDecision;

class OauthForm : public QWidget {
    Q_OBJECT
public:
    explicit OauthForm(std::shared_ptr<AuthBloc> bloc, QWidget* parent = nullptr);
    ~OauthForm() override;

    // The browser view (a QWebEngineView); null without the module.
    QWidget* view() const { return _view; }
    const EntraNavigationDecision& decision() const { return *_decision; }

    // The sign-in browser profile (a QWebEngineProfile): made once, on first use, over the embedded-browser
    // folder (in memory only when the program made none); kept until the program ends. Null without the
    // module.
    static QObject* profile();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<AuthBloc> _bloc;
    std::unique_ptr<EntraNavigationDecision> _decision;
    QWidget* _view = nullptr;
    bool _loaded = false;
};

}  // namespace velmora::standalone
