// The command entry's colours and text.
#include "v3/logic/command_item.h"

#include "helpers/services/localizations/locale_service.h"

namespace velmora::process {
namespace {

// Works out a command entry's colours and text from its optional settings. An enabled entry uses
// the colour set for it, or green. A disabled one ignores the set icon and text colours and gets a
// transparent splash, while its background keeps a set colour.
QColor enabledColor(const std::optional<QColor>& set) {
    return set.value_or(QColor::fromRgba(CommandColors::green));
}

}  // namespace

QColor CommandItem::iconColor() const {
    return enabled ? enabledColor(iconColorSet) : QColor::fromRgba(CommandColors::disabled);
}

QColor CommandItem::textColor() const {
    return enabled ? enabledColor(textColorSet) : QColor::fromRgba(CommandColors::disabled);
}

QColor CommandItem::backgroundColor() const {
    if (enabled) return enabledColor(backgroundColorSet);
    return backgroundColorSet.value_or(QColor::fromRgba(CommandColors::disabled));
}

QColor CommandItem::splashColor() const {
    return enabled ? enabledColor(splashColorSet) : QColor(Qt::transparent);
}

QString CommandItem::text() const {
    // A localisation key wins over the plain text and is looked up at each call; with neither, the
    // text is empty.
    if (locKey) return LocaleService::translate(*locKey);
    return plainText.value_or(QString());
}

}  // namespace velmora::process
