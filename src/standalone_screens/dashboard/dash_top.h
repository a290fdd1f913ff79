// The dashboard's header: the dashboard menu with the layout key as a link on the left; help,
// notifications, languages and settings on the right.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace velmora {
class CustomPopupMenu;
class MyText;
class StateApplier;
}  // namespace velmora

namespace velmora::standalone {

class DashBloc;
class DashMenus;

class DashTop : public QWidget {
    Q_OBJECT
public:
    DashTop(std::shared_ptr<DashBloc> bloc, bool small, QWidget* parent = nullptr);

    CustomPopupMenu* dashboardButton() const { return _dashboard; }
    CustomPopupMenu* notificationsButton() const { return _notifications; }
    CustomPopupMenu* languagesButton() const { return _languages; }
    CustomPopupMenu* settingsButton() const { return _settings; }
    MyText* keyLink() const { return _keyLink; }

    // The fixed notifications panel, 250 wide.
    static QWidget* notificationsPanel();

private:
    void applyState();
    void toggleKey();
    // A header button opening a popup below it; the popups of the right-hand buttons are shifted left so
    // that they stay inside the window.
    CustomPopupMenu* menuButton(QWidget* icon, const QString& name, std::function<QWidget*()> content,
                                std::function<void()>* close, double leftShift = 0);

    std::shared_ptr<DashBloc> _bloc;
    DashMenus& _menus;
    // The close functions of the three menu popups; a chosen entry closes its popup first.
    std::function<void()> _closeDashboard;
    std::function<void()> _closeLanguages;
    std::function<void()> _closeSettings;
    std::function<void()> _closeNotifications;
    CustomPopupMenu* _dashboard = nullptr;
    CustomPopupMenu* _notifications = nullptr;
    CustomPopupMenu* _languages = nullptr;
    CustomPopupMenu* _settings = nullptr;
    MyText* _keyLink = nullptr;
    StateApplier* _applier = nullptr;
};

}  // namespace velmora::standalone
