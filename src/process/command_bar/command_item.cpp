// The command entry's colours and text.
#include "process/command_bar/command_item.h"

#include "core/localization/locale_service.h"

namespace velmora::process {
namespace {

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
    if (locKey) return LocaleService::translate(*locKey);
    return plainText.value_or(QString());
}

CommandItem CommandItem::panelTitle(const QString& locKey, std::shared_ptr<const SignerEvent> closeEvent) {
    CommandItem item;
    item.type = CommandItemType::title;
    item.icon = IconGlyph{IconGlyph::Font::materialIcons, 0xE5CD, IconGlyph::Variant::regular};
    item.locKey = locKey;
    item.iconColorSet = QColor::fromRgba(CommandColors::blue);
    item.textColorSet = QColor::fromRgba(CommandColors::blue);
    item.splashColorSet = QColor::fromRgba(CommandColors::lightGrey);
    item.event = std::move(closeEvent);
    return item;
}

}  // namespace velmora::process
