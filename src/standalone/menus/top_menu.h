// The workspace toolbar model: ready lists of entries (look, enablement, tooltip, tour step and the event
// each sends), rebuilt from the current documents and fields whenever they change; the toolbar and the
// small-screen header only render them.
#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <memory>
#include <optional>

#include "core/brand/abstract_color.h"
#include "standalone/events/dash_events.h"

namespace velmora::standalone {

// icon: an icon button; button: the labelled complete button.
enum class TopStructType { icon, button };

struct TopStruct {
    static constexpr QRgb kDefaultIconColor = palette::kGreen;

    TopStructType type = TopStructType::icon;
    bool enabled = true;
    // Translation keys of the tooltip while enabled, and while disabled ("" when none).
    QString tooltipKey;
    QString disabledTooltipKey;
    std::optional<QRgb> color;
    // An asset path drawn when the entry has no icon.
    std::optional<QString> image;
    // An icon key of the brand's icons.
    std::optional<QString> icon;
    // Translated text shown beside the icon.
    std::optional<QString> label;
    // The entry's step in the workspace tour.
    QString focusKey;
    // Sent when the enabled entry is tapped (none for the complete button, which starts the signing
    // confirmation itself).
    std::shared_ptr<const DashEvent> event;

    QRgb iconColor() const { return color.value_or(kDefaultIconColor); }
};

class TopMenus {
public:
    using Entry = std::shared_ptr<TopStruct>;

    static TopMenus& instance();

    // Rebuilds the five lists from the document stack, the selected document, the fields and the to-save
    // flag. Never fails on an empty stack.
    void reset();

    // The three groups of the toolbar on large screens, and the two of the small-screen header; one entry
    // may sit in two lists.
    QList<Entry> lefts;
    QList<Entry> centers;
    QList<Entry> rights;
    QList<Entry> mobileMenuTopleft;
    QList<Entry> mobileMenuTopright;

private:
    TopMenus();
};

}  // namespace velmora::standalone
