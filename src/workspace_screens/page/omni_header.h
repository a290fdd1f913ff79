// The two strips across the top of the workspace page. The header: on wide windows the workspace menu,
// the tour button, the profile button and the language menu; on narrow windows the toolbar's entries.
// The toolbar (wide windows only): the entries of the toolbar model in three groups. Both follow the
// controller's states and rebuild only when what they show changed.
#pragma once

#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "standalone/menus/top_menu.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/my_screen_media.h"
#include "workspace_screens/page/omni_body.h"

namespace velmora::standalone {

class OmniMenus;

// Where an entry sits: its look and its tour focus follow the group.
enum class TopEntryGroup { lefts, centers, rights, mobileLeft, mobileRight };

// How much room an entry takes, for a strip too narrow for all of them as they are: full (glyphs with their
// labels), icons (the labels go to the tooltips), small (icons only, the complete button too, closer
// together and with smaller glyphs).
enum class TopEntrySize { full, icons, small };

// One toolbar entry: a focusable button with the entry's glyph, image or label, grey while disabled. A
// press of an enabled icon entry sends its event; of the enabled complete button resets the confirmation
// panel and starts the confirmation; a disabled entry does nothing.
class TopEntryButton : public QPushButton {
    Q_OBJECT
public:
    TopEntryButton(TopMenus::Entry entry, TopEntryGroup group, std::shared_ptr<OmniStates> bloc,
                   TopEntrySize size = TopEntrySize::full, QWidget* parent = nullptr);
    const TopStruct& entry() const { return *_entry; }
    // The model made its entries again with the same glyphs and labels: the button takes the new one (its
    // event may name another document) and, when the entry was enabled or disabled since, its look (colours,
    // tooltip, focus); nothing is made again.
    void setEntry(TopMenus::Entry entry);
    // The tooltip's translation key now shown ("" when none).
    QString tooltipKey() const;
    // The glyph's colour now.
    QColor glyphColor() const;

protected:
    // Enter presses it as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void activate();
    // The complete button of the right-hand groups, drawn filled.
    bool asButton() const;
    // What follows whether the entry is enabled: colours, glyph, tooltip, cursor and focus.
    void applyLook();

    TopMenus::Entry _entry;
    std::shared_ptr<OmniStates> _bloc;
    TopEntryGroup _group;
    TopEntrySize _size;
    int _glyphSide = 24;
    std::optional<int> _tooltipWidth;
    // Whether the look applied last was the enabled one (none before the first).
    std::optional<bool> _lookApplied;
};

struct OmniHeaderState {
    std::function<void()> closeMenu;
    std::function<void()> closeLanguages;
    OmniMenus* menus = nullptr;
};

class OmniHeaderBar : public QWidget {
    Q_OBJECT
public:
    OmniHeaderBar(std::shared_ptr<OmniStates> bloc, MyScreenMediaType widthClass, QWidget* parent = nullptr);

    // Builds again when what the header shows changed.
    void applyState();
    CustomPopupMenu* menuButton() const { return _menuButton; }
    CustomPopupMenu* languageButton() const { return _languageButton; }
    QWidget* tourButton() const { return _tourButton; }
    QWidget* profileButton() const { return _profileButton; }
    const OmniHeaderState& state() const { return _state; }
    int builds() const { return _builds; }
    // The profile icon's colour (brown-red while the signer's signatures are exhausted).
    static QColor profileColor();
    // The tour button: starts the tour at its first step, or at the upload step with documents open.
    static void startTour();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString key() const;
    void build();
    void buildWide(QWidget* content);
    void buildNarrow(QWidget* content, TopEntrySize size);
    // The largest size of the narrow header's entries that fits its width.
    TopEntrySize narrowSize();

    std::shared_ptr<OmniStates> _bloc;
    MyScreenMediaType _widthClass;
    OmniHeaderState _state;
    QWidget* _content = nullptr;
    QPointer<CustomPopupMenu> _menuButton;
    QPointer<CustomPopupMenu> _languageButton;
    QPointer<QWidget> _tourButton;
    QPointer<QWidget> _profileButton;
    QString _built;
    int _builds = 0;
    // The narrow header's entries: how large they are drawn, and what each size needs (for the entries
    // built last).
    TopEntrySize _size = TopEntrySize::full;
    QHash<int, int> _needed;
};

struct OmniTopBarState {};

class OmniTopBar : public QWidget {
    Q_OBJECT
public:
    explicit OmniTopBar(std::shared_ptr<OmniStates> bloc, QWidget* parent = nullptr);

    void applyState();
    // The entry buttons now shown, left to right.
    QList<TopEntryButton*> buttons() const;
    int builds() const { return _builds; }
    // How large the entries are drawn now: the largest size whose groups fit the bar's width.
    TopEntrySize entrySize() const { return _size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildContent(TopEntrySize size) const;
    void build();

    std::shared_ptr<OmniStates> _bloc;
    OmniTopBarState _state;
    QWidget* _content = nullptr;
    QString _built;
    int _builds = 0;
    TopEntrySize _size = TopEntrySize::full;
    // What each size needs, for the entries built last.
    QHash<int, int> _needed;
};

// The largest size of entries whose row fits `width` (the smallest when none does); `needed` gives the
// width a size needs and keeps it in `cache`. A strip not placed yet (no width) takes the full size.
TopEntrySize fittingEntrySize(int width, QHash<int, int>& cache,
                              const std::function<int(TopEntrySize)>& needed);

// What the toolbar model's entries are made of (kind, glyph, label, tooltip and tour keys; not whether
// each is enabled, which the buttons follow in place), to tell whether a rebuild is needed.
QString topEntriesKey(const QList<TopMenus::Entry>& entries);

}  // namespace velmora::standalone
