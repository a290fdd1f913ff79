// View pieces shared by the login, dashboard and workspace screens: the title line of a side-panel list,
// the menu panel with its routing of the chosen entry, and the rows of the field lists (the tooltips
// they carry are in viewkit/widgets/custom_tooltip.h).
#pragma once

#include <QColor>
#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/brand/abstract_image.h"
#include "standalone/documents/pdffield_handle.h"
#include "standalone/menus/dash_menu.h"
#include "viewkit/widgets/custom_tooltip.h"
#include "viewkit/widgets/my_icon.h"

class QWidget;
class QEnterEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

namespace velmora {
class ClockTimer;
}

namespace velmora::standalone {

// The title line of a side-panel list. `count` 0 shows the translation of `emptyKey`; any other count the
// translation of `titleKey`, both in upper case with the tooltip `titleTooltipKey`; a count above 0 adds
// "(count)" and the action button (`actionIcon` in `actionColor`, brand green when none, with the tooltip
// `actionTooltipKey`) that runs `onAction`. Owners pass −1 for a title without count and action.
QWidget* tabTitle(const QString& emptyKey, const QString& titleKey, const QString& titleTooltipKey,
                  const QString& actionTooltipKey, int count, const IconGlyph& actionIcon,
                  std::optional<QColor> actionColor, std::function<void()> onAction);
// The same for narrow screens: the title takes the free width and ends with an ellipsis, its tooltip has
// the default width and the action icon is 20 px.
QWidget* tabTitleMobile(const QString& emptyKey, const QString& titleKey, const QString& titleTooltipKey,
                        const QString& actionTooltipKey, int count, const IconGlyph& actionIcon,
                        std::optional<QColor> actionColor, std::function<void()> onAction);

// Where a chosen menu entry's event goes from this place in the window: the login controller for the
// login and dashboard keys ("logout", "guide", "hidden", "auth.it", "auth.en"), the workspace controller
// for every other key; where that controller is not above `from` (the dashboard has no workspace), the
// login controller when it takes the event. None when no controller there takes it.
std::function<void(std::shared_ptr<const DashEvent>)> menuRoute(QWidget* from, const MenuStruct& entry);

// The menu panel: one row per entry, `width` wide. A title is one line with an ellipsis (with the tooltip
// of its `tooltipKey`); a divider a rule; an item a button with its icon (or image) and text. A tap calls
// `onChosen` first (the owner closes its popup), then hands the entry's event to its controller when the
// entry is enabled. An entry whose event no controller here takes is shown disabled.
QWidget* dashMenu(QWidget* context, const QList<MenuStruct>& entries, std::function<void()> onChosen,
                  int width);

// Takes a built content out of its view at once (hidden, no longer a child, so lookups and layouts no
// longer see it) and deletes it on the next turn of the event loop: the content may hold the control
// whose press asked for the rebuild.
void retireContent(QWidget* content);

// The scroll positions of the lists inside a content about to be built again, put back on the lists of
// the same name in the content that replaces it: a rebuild never scrolls a list back to its top. A list
// is named by the object name of its scroll area or of the nearest named widget around it.
class ScrollPositions {
public:
    explicit ScrollPositions(const QWidget* content);
    // `content` is in place and shown with its lists.
    void restore(QWidget* content) const;

private:
    QHash<QString, QPoint> _positions;
};

// A flat icon button of the workspace bars: Tab reaches it, Space and Enter press it, and a dashed border
// in `focusColor` shows where the keyboard is. Its size and tooltip are the caller's.
class IconButton : public QPushButton {
public:
    IconButton(const IconGlyph& glyph, int size, QColor color, QColor focusColor,
               std::function<void()> onPress, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A row of a workspace list: drawn tinted while hovered or while its field is the selected one (with a
// green border when selected), a hand pointer, and `onTap` run on a click, or on Space or Enter while it
// has the keyboard (a dashed blue frame shows that).
class ListItem : public QWidget {
    Q_OBJECT
public:
    bool hovered() const { return _hovered; }
    bool selected() const;

protected:
    ListItem(std::shared_ptr<PdfFieldHandle> field, std::function<void()> onTap, QWidget* parent);
    // The hover flag changed: the row shows it.
    virtual void hoverChanged() {}
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    std::shared_ptr<PdfFieldHandle> _field;

private:
    std::function<void()> _onTap;
    bool _hovered = false;
};

// A field still to sign: its icon (red while hovered or selected), the title and, under it, the subtitle.
class ToSignItem : public ListItem {
    Q_OBJECT
public:
    ToSignItem(std::shared_ptr<PdfFieldHandle> field, std::function<void()> onTap, const QString& title,
               const QString& subtitle, const IconGlyph& icon, QWidget* parent = nullptr);

protected:
    void hoverChanged() override;
    // The icon follows the selection, which changes outside the row.
    void paintEvent(QPaintEvent* event) override;

private:
    MyIcon* _icon;
    QRgb _iconColour;
};

// A signature found in a document: the signature icon in the colour of its verification result (green
// "S", red "F", orange for any other) and the signer's name on one line.
class SignedItem : public ListItem {
    Q_OBJECT
public:
    SignedItem(DocumentSignature signature, std::shared_ptr<PdfFieldHandle> field,
               std::function<void()> onTap, QWidget* parent = nullptr);
    // The verification result ("NV" when the signature was not verified).
    const QString& result() const { return _result; }
    static QRgb resultColor(const QString& result);
    // The verification result a row of this signature shows now ("NV" when it was not verified).
    static QString resultOf(const DocumentSignature& signature);
    // What a row of this signature shows now (its result and signer name): a list builds its row again
    // when this changes.
    static QString shownKey(const DocumentSignature& signature);

private:
    DocumentSignature _signature;
    QString _result;
};

}  // namespace velmora::standalone
