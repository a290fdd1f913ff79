// The settings dialog of both interfaces: the shared settings page in a card over a dark veil, drawn
// while the owner's state asks for it and hidden while it draws nothing. The login page's dialog and
// the workspace's differ only in their look (object names, title, sizes, margins, placing on narrow
// screens) and in what the close button does.
#pragma once

#include <QMargins>
#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "viewkit/widgets/my_text.h"

namespace velmora::standalone {

class SettingsPage;

class SettingsModalBase : public QWidget {
    Q_OBJECT
public:
    bool isShowing() const { return _card != nullptr; }
    QWidget* card() const { return _card; }
    SettingsPage* page() const;

protected:
    struct Look {
        // The dialog's object name; its close button and card are "<name>Close" and "<name>Card".
        QString name{};
        MyTextOptions title{};
        std::optional<int> columnSpacing{};
        std::optional<QMargins> headerMargins{};
        int closeIconSize = 24;
        // The page in a row of its own with these margins; none: the page straight in the column.
        std::optional<QMargins> bodyMargins{};
        QMarginsF padding{};
        double borderRadius = 8;
        // On a narrow (xs) window the card is centred, at most 520 wide and at least 360 high.
        bool centredOnNarrow = false;
    };

    SettingsModalBase(Look look, QWidget* parent);

    // Opens the dialog when `shown` (an open dialog keeps its page), else takes it away; `stateName`
    // goes to the trace of an opening state.
    void showFor(bool shown, const QString& stateName);
    // The close button's action.
    virtual void closePressed() = 0;

    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void open();
    void close();
    void place();

    Look _look;
    QPointer<QWidget> _card;
    QPointer<SettingsPage> _page;
};

}  // namespace velmora::standalone
