// The side bars of the wide workspace arrangements: the documents bar on the left and the fields and
// thumbnails bar on the right (two-bar arrangement), or one bar with all three lists as tabs. While no
// document is open each bar is an empty 20-pixel strip. A bar rebuilds its frame only when the emptiness,
// the window's height or the language changes, and its titles alone when their counts and locks change;
// its lists follow the controller themselves.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "workspace_screens/page/omni_body.h"

class QTabBar;
class QStackedWidget;

namespace velmora::standalone {

class MultidocService;
class FieldsService;

// Which tab of a tab bar is selected; starts at 0.
class TabSelection : public QObject {
    Q_OBJECT
public:
    TabSelection(int length, QObject* parent) : QObject(parent), _length(length) {}
    int length() const { return _length; }
    int index() const { return _index; }
    void setIndex(int index);

Q_SIGNALS:
    void changed(int index);

private:
    int _length;
    int _index = 0;
};

// The tab selections of a side bar, made on first read and kept as long as the bar.
class SignTabController {
public:
    SignTabController(QObject* tickerProvider, MultidocService& multidoc, FieldsService& fields)
        : _tickerProvider(tickerProvider), _multidoc(multidoc), _fields(fields) {}

    // Two tabs: fields and thumbnails.
    TabSelection* defaultTabController();
    // Three tabs: documents, fields and thumbnails.
    TabSelection* onlyTabController();

private:
    QObject* _tickerProvider;
    [[maybe_unused]] MultidocService& _multidoc;
    [[maybe_unused]] FieldsService& _fields;
    QPointer<TabSelection> _default;
    QPointer<TabSelection> _only;
};

enum class OmniSideBarKind { left, right, onlyLeft, onlyRight };

// What a side bar holds between builds.
struct OmniSideBarState {
    std::unique_ptr<SignTabController> controller;
    // What the frame was built for.
    QString built;
};
using OmniLeftState = OmniSideBarState;
using OmniRightState = OmniSideBarState;
using OmniOnlyLeftState = OmniSideBarState;
using OmniOnlyRightState = OmniSideBarState;

class OmniSideBar : public QWidget {
    Q_OBJECT
public:
    OmniSideBar(OmniSideBarKind kind, std::shared_ptr<OmniStates> bloc, QWidget* parent = nullptr);

    OmniSideBarKind kind() const { return _kind; }
    // The bar's size follows the window's height.
    void setWindowHeight(int height);
    // Builds the frame again when what it shows changed.
    void applyState();
    // The tab bar (null for the left bar and while empty) and the shown tab page.
    QTabBar* tabBar() const { return _tabs; }
    TabSelection* tabSelection() const;
    QWidget* currentPage() const;
    bool isStrip() const { return _strip; }
    // Frames and titles built.
    int builds() const { return _builds; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the frame is built for, and what the titles are.
    QString key() const;
    QString titlesKey() const;
    void build();
    // The titles built again in their places.
    void retitle();
    QWidget* replaceTitle(QWidget* old, QWidget* fresh);
    QWidget* documentsTitle();
    QWidget* fieldsTitle();
    QWidget* documentsPage(bool withArea);
    QWidget* fieldsPage();
    QWidget* thumbnailsPage();
    QWidget* page(QWidget* title, QWidget* list, int areaHeight);
    QSize sizeFor(bool empty) const;
    int areaHeight() const;

    OmniSideBarKind _kind;
    std::shared_ptr<OmniStates> _bloc;
    OmniSideBarState _state;
    int _windowHeight = 800;
    bool _strip = true;
    QWidget* _content = nullptr;
    QTabBar* _tabs = nullptr;
    QStackedWidget* _pages = nullptr;
    QPointer<QWidget> _documentsTitle;
    QPointer<QWidget> _fieldsTitle;
    QString _titles;
    int _builds = 0;
};

// The four bars by their names.
class OmniLeftBar : public OmniSideBar {
public:
    explicit OmniLeftBar(std::shared_ptr<OmniStates> bloc, QWidget* parent = nullptr)
        : OmniSideBar(OmniSideBarKind::left, std::move(bloc), parent) {}
};
class OmniRightBar : public OmniSideBar {
public:
    explicit OmniRightBar(std::shared_ptr<OmniStates> bloc, QWidget* parent = nullptr)
        : OmniSideBar(OmniSideBarKind::right, std::move(bloc), parent) {}
};
class OmniOnlyLeftBar : public OmniSideBar {
public:
    explicit OmniOnlyLeftBar(std::shared_ptr<OmniStates> bloc, QWidget* parent = nullptr)
        : OmniSideBar(OmniSideBarKind::onlyLeft, std::move(bloc), parent) {}
};
class OmniOnlyRightBar : public OmniSideBar {
public:
    explicit OmniOnlyRightBar(std::shared_ptr<OmniStates> bloc, QWidget* parent = nullptr)
        : OmniSideBar(OmniSideBarKind::onlyRight, std::move(bloc), parent) {}
};

}  // namespace velmora::standalone
