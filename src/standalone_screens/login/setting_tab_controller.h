// The tab controller of the settings page: two tabs (application information, log), made on first use
// and driven by the page that owns it.
#pragma once

#include <QObject>
#include <QPointer>

namespace velmora::standalone {

// The selected tab of a row of tabs.
class TabController : public QObject {
    Q_OBJECT
public:
    TabController(int length, QObject* parent) : QObject(parent), _length(length) {}
    int length() const { return _length; }
    int index() const { return _index; }
    // Selects a tab; an index outside the row is ignored.
    void animateTo(int index) {
        if (index < 0 || index >= _length || index == _index) return;
        _index = index;
        Q_EMIT indexChanged(_index);
    }

Q_SIGNALS:
    void indexChanged(int index);

private:
    int _length;
    int _index = 0;
};

class SettingTabController {
public:
    explicit SettingTabController(QObject* tickerProvider) : tickerProvider(tickerProvider) {}

    // Made on first use, owned by the ticker provider (the settings page).
    TabController* defaultTabController() {
        if (!_defaultTabController) _defaultTabController = new TabController(2, tickerProvider);
        return _defaultTabController;
    }

    QObject* tickerProvider;

private:
    QPointer<TabController> _defaultTabController;
};

}  // namespace velmora::standalone
