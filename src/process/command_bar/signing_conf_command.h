// The command-bar model of the signing page: the entries of the command bar, of the left field palette,
// of the right column and of the three popup menus, built from the brand switches, the case
// configuration, the document stack, the field counters and the height of the right column; the
// drawer filters; and the signer's quota check for the completion dialog. The screens draw what it
// holds; `init` builds it again on every build of the page.
#pragma once

#include <QList>
#include <QString>

#include "process/command_bar/command_item.h"
#include "process/command_bar/custom_popup_item.h"
#include "process/fields/field_types.h"

namespace velmora::process {

class SigningConfCommand {
public:
    static SigningConfCommand& instance();
    // Test seam: back to the state of creation.
    static void resetForTests() { instance() = SigningConfCommand(); }
    // The icon of the signed-fields entry of the right column; the signed-field rows show it too.
    static IconGlyph signedFieldsIcon();

    // Builds the eight command lists again (after `SigningConfVisible::init`, whose right-column height
    // decides what fits).
    void init();
    // The signer may sign the fields to sign (quota) and make time-stamps; the completion dialog
    // enables its confirm button only when both hold.
    void verifyPermissions();

    // Popup lists, built again on every call and kept.
    // All signers, then one entry per signer of the completed signatures (value: certificate serial).
    const QList<CustomPopupItem>& signerList();
    // All field types, then sign, text, date and stamp.
    const QList<CustomPopupItem>& fieldTypeList();
    // English and Italian.
    const QList<CustomPopupItem>& languageList();

    QList<CommandItem> paletteExpanded;
    QList<CommandItem> leftToggle;
    QList<CommandItem> paletteCollapsed;
    // Under the collapsed palette: the control that expands it again.
    QList<CommandItem> leftPlain;
    QList<CommandItem> rightPanels;
    QList<CommandItem> rightNavigation;
    QList<CommandItem> commandStart;
    QList<CommandItem> commandEnd;
    QList<CustomPopupItem> signers;
    QList<CustomPopupItem> fieldTypes;
    QList<CustomPopupItem> languages;

    // Signer filter of the signed-fields drawer: a certificate serial number, "" for all.
    QString signerSelected;
    // Field-type filter of the fields-to-sign drawer; `empty` for all.
    FieldType fieldTypeSelected = FieldType::empty;
    // "SIGN" while a field is being placed, else "".
    QString fieldKindAdding;
    bool timestampsAllowed = true;
    bool signaturesAllowed = true;
};

}  // namespace velmora::process
