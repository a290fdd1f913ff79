// The content of both settings dialogs (login and workspace): a tab of application information and a
// tab for the log (its level and the download of the encrypted log archive). It talks to the login
// controller found above it, which lives at the root of the standalone interface.
#pragma once

#include <QWidget>

#include "standalone_screens/login/setting_tab_controller.h"

class QScrollArea;
class QStackedWidget;

namespace velmora {
class CustomPopupMenu;
class MyText;
}  // namespace velmora

namespace velmora::standalone {

// The log levels the chooser offers, in this order; `text` is what `SignerSettings::setLogLevel` takes.
enum class LogLevelText { levelDebug, levelInfo, levelError };
QString text(LogLevelText level);
inline constexpr LogLevelText kLogLevelTexts[] = {LogLevelText::levelDebug, LogLevelText::levelInfo,
                                                  LogLevelText::levelError};

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);

    // `page` in a frameless scroll area on a white ground, as both settings dialogs show it.
    static QScrollArea* inScrollArea(SettingsPage* page);

    TabController* tabs() const { return _tabController.defaultTabController(); }
    // The level chooser (a button that opens the list of levels) and the text it shows.
    CustomPopupMenu* levelChooser() const { return _levelChooser; }
    QString shownLevel() const;
    // Sets the level, redraws the chooser and tells the login controller, which stores the setting.
    void chooseLevel(LogLevelText level);

private:
    QWidget* buildInformation();
    QWidget* buildLog();
    QWidget* buildLevelList();

    mutable SettingTabController _tabController{this};
    QStackedWidget* _views = nullptr;
    CustomPopupMenu* _levelChooser = nullptr;
    MyText* _levelText = nullptr;
    std::function<void()> _closeLevels;
};

}  // namespace velmora::standalone
