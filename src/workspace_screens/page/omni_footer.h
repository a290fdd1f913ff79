// The workspace's bottom bar. On narrow windows: the command menu and three buttons that open a sheet
// with the document, field and thumbnail lists; on wide windows an empty 20-pixel strip. The footer's
// controller tells the page how high the footer is, so that the body ends above it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>

#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/my_screen_media.h"
#include "workspace_screens/page/omni_body.h"

namespace velmora::standalone {

class OmniMenus;

class OmniFooterController : public QObject {
    Q_OBJECT
public:
    OmniFooterController(double closedHeight = 56, double sheetHeight = 300, QObject* parent = nullptr)
        : QObject(parent), closedHeight(closedHeight), sheetHeight(sheetHeight), _height(closedHeight) {}

    const double closedHeight;
    const double sheetHeight;
    double height() const { return _height; }
    // The sheet opens above the bar: the footer takes both.
    double open();
    double close();

Q_SIGNALS:
    void heightChanged(double height);

private:
    void set(double height);
    double _height;
};

struct OmniFooterState {
    std::function<void()> closeMenu;
    bool sheetOpen = false;
    bool showDocuments = false;
    bool showSigningFields = false;
    bool showThumbnails = false;
    // The sheet was opened once on the fields because CAdES fields exist.
    bool cadesAutoOpened = false;
    OmniMenus* menus = nullptr;
};

class OmniFooterBar : public QWidget {
    Q_OBJECT
public:
    // `controller`: the narrow arrangement's (null on wide windows).
    OmniFooterBar(std::shared_ptr<OmniStates> bloc, MyScreenMediaType widthClass,
                  OmniFooterController* controller, double closedHeight = 56, double sheetHeight = 300,
                  QWidget* parent = nullptr);

    const OmniFooterState& state() const { return _state; }
    // Builds again when what the footer shows changed.
    void applyState();
    CustomPopupMenu* menuButton() const { return _menuButton; }
    // The three tab buttons (documents, fields, thumbnails); empty while no document is open.
    QList<QWidget*> tabButtons() const { return _tabButtons; }
    // The sheet while drawn, else null, and its panels.
    QWidget* sheet() const { return _sheet; }
    QList<QWidget*> panels() const { return _panels; }
    int builds() const { return _builds; }
    // On narrow windows the footer's height follows the sheet over 250 ms; its bottom edge stays put and
    // what it shows is not built again while it moves.
    static constexpr int kHeightAnimationMs = 250;
    int targetHeight() const { return _targetHeight; }
    bool animating() const { return _animation->state() == QAbstractAnimation::Running; }

    // The buttons' actions.
    void openPanel(int panel);
    void closeSheet();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString key() const;
    void build();
    void buildSmall();
    QWidget* panel(int which);
    void afterBuild();
    void animateTo(int height);
    void setBoxHeight(int height);
    void placeContent();

    std::shared_ptr<OmniStates> _bloc;
    MyScreenMediaType _widthClass;
    QPointer<OmniFooterController> _controller;
    double _closedHeight;
    double _sheetHeight;
    OmniFooterState _state;
    QWidget* _content = nullptr;
    // The height of what is built, laid at the bottom of the footer (the rest is cut off while it grows).
    int _contentHeight = 0;
    int _targetHeight = 0;
    QVariantAnimation* _animation = nullptr;
    QPointer<CustomPopupMenu> _menuButton;
    QList<QWidget*> _tabButtons;
    QPointer<QWidget> _sheet;
    QList<QWidget*> _panels;
    QString _built;
    int _builds = 0;
};

}  // namespace velmora::standalone
