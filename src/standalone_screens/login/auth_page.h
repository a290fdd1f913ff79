// The login page. On a small window (width class xs) the form fills a scroll view; on any other width the
// page holds one white card in the responsive row: the organisation card when the organisation sign-in
// is enabled (spanning the whole width while its sign-in page is open), else the form. The waiting
// overlay lies above both. The page finds the login controller above itself once it is placed.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "viewkit/widgets/custom_page_route.h"
#include "viewkit/widgets/my_screen_media.h"

namespace velmora {
class MyResponsive;
class StateApplier;
}  // namespace velmora

namespace velmora::standalone {

class AuthBloc;
class AuthWaiting;
class InfoMobileModal;
class SettingsModal;

class AuthPage : public QWidget {
    Q_OBJECT
public:
    // Without a controller the page looks it up above itself when it is placed.
    explicit AuthPage(std::shared_ptr<AuthBloc> bloc = nullptr, QWidget* parent = nullptr);
    static CustomPageRoute route();

    // The responsive content (the form, or the card), and the waiting overlay.
    MyResponsive* content() const { return _content; }
    AuthWaiting* waiting() const { return _waiting; }
    SettingsModal* settingsModal() const { return _settings; }
    InfoMobileModal* infoModal() const { return _info; }
    // The width class the content was last built for.
    std::optional<MyScreenMediaType> widthClass() const;

protected:
    bool event(QEvent* event) override;

private:
    void bind(std::shared_ptr<AuthBloc> bloc);
    void applyState();
    void rebuildContent();
    QWidget* build(MyScreenMediaType type);
    QWidget* arrange(bool small);
    bool signInShown() const;

    std::shared_ptr<AuthBloc> _bloc;
    StateApplier* _applier = nullptr;
    MyResponsive* _content = nullptr;
    AuthWaiting* _waiting = nullptr;
    SettingsModal* _settings = nullptr;
    InfoMobileModal* _info = nullptr;
    bool _builtForSignIn = false;
    // The arrangement built last (small or wide) and its widget, kept while the width class changes
    // within the same arrangement.
    std::optional<bool> _builtSmall;
    QWidget* _arrangement = nullptr;
};

}  // namespace velmora::standalone
