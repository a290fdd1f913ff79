// The command-bar model: which entries the signing page offers, with their look and events.
#include "process/command_bar/signing_conf_command.h"

#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_event.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_service.h"

namespace velmora::process {
namespace {

// Material Icons glyphs of the entries.
IconGlyph icon(char32_t codePoint) {
    return IconGlyph{IconGlyph::Font::materialIcons, codePoint, IconGlyph::Variant::regular};
}
// These are built once during static initialisation and shared by the lists below, so changing a
// code point alters each place that uses the constant.
const IconGlyph kPen = icon(0xE3C9);
const IconGlyph kInitials = icon(0xE262);
const IconGlyph kStamp = icon(0xE9C2);
const IconGlyph kDate = icon(0xE878);
const IconGlyph kPerson = icon(0xE7FD);
const IconGlyph kEmail = icon(0xE0BE);
const IconGlyph kCompany = icon(0xE0AF);
const IconGlyph kCollapse = icon(0xEAC3);
const IconGlyph kExpand = icon(0xEAC9);
const IconGlyph kDocument = icon(0xE873);
const IconGlyph kSigned = icon(0xE8E8);
const IconGlyph kToSign = icon(0xE22B);
const IconGlyph kCloudUpload = icon(0xE2C3);
const IconGlyph kFolder = icon(0xE2C7);
const IconGlyph kPreviousDoc = icon(0xE408);
const IconGlyph kNextDoc = icon(0xE409);
const IconGlyph kPageUp = icon(0xE316);
const IconGlyph kPageDown = icon(0xE313);
const IconGlyph kZoomIn = icon(0xE8FF);
const IconGlyph kZoomOut = icon(0xE900);
const IconGlyph kBack = icon(0xE5C4);
const IconGlyph kInfo = icon(0xE88E);
const IconGlyph kNote = icon(0xE06F);
const IconGlyph kMessage = icon(0xE0C9);
const IconGlyph kAttribute = icon(0xE896);
const IconGlyph kRevert = icon(0xE166);
const IconGlyph kCheck = icon(0xE5CA);

QColor colour(QRgb rgb) {
    return QColor::fromRgba(rgb);
}

// An entry of the given type with its icon, icon colour and the light grey pressed colour.
CommandItem entry(CommandItemType type, const IconGlyph& glyph, QRgb iconColour) {
    // The label and background colours stay unset here; callers that show them add their own,
    // otherwise the getters fall back to their defaults.
    CommandItem item;
    item.type = type;
    item.icon = glyph;
    item.iconColorSet = colour(iconColour);
    item.splashColorSet = colour(CommandColors::lightGrey);
    return item;
}

// Heading of the expanded palette. It has no icon and no event, so a tap on it does nothing,
// unlike CommandItem::panelTitle() with its close button.
CommandItem title(const QString& locKey) {
    CommandItem item;
    item.type = CommandItemType::title;
    item.locKey = locKey;
    item.textColorSet = colour(CommandColors::blue);
    return item;
}

// Used for the document and page counters, whose text is composed here and not translated.
CommandItem text(const QString& plain) {
    CommandItem item;
    item.type = CommandItemType::text;
    item.plainText = plain;
    item.textColorSet = colour(CommandColors::green);
    return item;
}

// A palette entry: enabled only for the signature, which starts placing a field.
CommandItem paletteItem(const IconGlyph& glyph, const QString& locKey, bool enabled,
                        std::shared_ptr<const SignerEvent> event = nullptr) {
    CommandItem item = entry(CommandItemType::item, glyph, CommandColors::green);
    item.enabled = enabled;
    // The collapsed palette passes an empty key and gets an icon alone; the expanded one passes a
    // key and gets a blue label as well.
    if (!locKey.isEmpty()) {
        item.locKey = locKey;
        item.textColorSet = colour(CommandColors::blue);
    }
    item.event = std::move(event);
    return item;
}

// A navigation arrow or zoom button.
CommandItem arrow(const IconGlyph& glyph, bool enabled, std::shared_ptr<const SignerEvent> event) {
    CommandItem item = entry(CommandItemType::buttoms, glyph, CommandColors::blue);
    item.enabled = enabled;
    item.textColorSet = colour(CommandColors::green);
    item.event = std::move(event);
    return item;
}

// A command-bar button with its label and tooltip, on white: its green icon would not show on the
// default green background.
CommandItem command(const IconGlyph& glyph, const QString& key, std::shared_ptr<const SignerEvent> event) {
    CommandItem item = entry(CommandItemType::item, glyph, CommandColors::green);
    item.textColorSet = colour(CommandColors::blue);
    item.backgroundColorSet = colour(CommandColors::white);
    item.locKey = key;
    // The tooltip key is derived from the label's, so "v3.command.back.btm" also needs a
    // translation for "v3.command.back.btm.tooltip".
    item.tooltipKey = key + QStringLiteral(".tooltip");
    item.event = std::move(event);
    return item;
}

// The right column's entries that fit its height; a false entry is switched off whatever the brand says.
struct RightFit {
    bool thumb = true, signedFields = true, signing = true, upload = true, gotoFolder = true, navDoc = true,
         navPage = true, zoom = true;
};

// The limits add up as the column shrinks: at 550 the page navigation and thumbnails are gone, at
// 450 the two field drawers too, and below 400 nothing is left. A height of exactly 700 keeps
// everything.
RightFit rightFit(double height) {
    RightFit fit;
    if (height < 700) fit.navPage = false;
    if (height < 600) fit.thumb = false;
    if (height < 500) fit.signedFields = fit.signing = false;
    if (height < 400) fit.upload = fit.gotoFolder = fit.navDoc = fit.zoom = false;
    return fit;
}

// Sets either a plain label or a translation key, as the callers pass one and leave the other
// empty. The pressed colour stays unset unless the caller adds it.
CustomPopupItem popupItem(const QString& value, std::optional<QString> plainText,
                          std::optional<QString> locKey, std::shared_ptr<const SignerEvent> event) {
    CustomPopupItem item;
    item.value = value;
    item.plainText = std::move(plainText);
    item.locKey = std::move(locKey);
    item.event = std::move(event);
    return item;
}

}  // namespace

// Gives other code the same glyph as the right column's signed-fields button, so the two stay
// alike.
IconGlyph SigningConfCommand::signedFieldsIcon() {
    return kSigned;
}

SigningConfCommand& SigningConfCommand::instance() {
    static SigningConfCommand* model = new SigningConfCommand;  // kept until the program ends
    return *model;
}

// Rebuilds the palettes, the right column and the command bar from the current settings, documents
// and fields. The entries hold finished flags, texts and events, so a later change of document,
// page, height or field count shows only after another call. Lists filled by appending are cleared
// first, which makes repeated calls harmless.
void SigningConfCommand::init() {
    const SignerBean& bean = SignerBean::instance();
    const BrandConf& brand = bean.brandConf;
    const ProcessConf& conf = bean.processConf;
    const StackService& stack = StackService::instance();
    const FieldService& fieldService = FieldService::instance();
    const SigningConfVisible& visible = SigningConfVisible::instance();
    const double h = visible.rightHeight;
    const RightFit fit = rightFit(h);
    // Null while no document is open; the code below tests for that before reading page or index.
    const VelmoraDocument* document = stack.isEmpty() ? nullptr : stack.get(stack.selectedIndex);

    // The field palettes, collapsed (icons) and expanded (with labels), by the room the column has.
    paletteCollapsed.clear();
    paletteExpanded.clear();
    // With the palette switched off, the expanded list stays empty and the collapsed one holds
    // just its closing divider.
    if (conf.fieldsPalette) {
        // Each group needs the one before it, so a brand that hides the first hides the rest. At a
        // height of 350 the first two can show; at exactly 200 none does.
        const bool a = h > 200 && brand.visibleFields() && brand.visibleFieldsA();
        const bool b = a && h > 300 && brand.visibleFieldsB();
        const bool c = b && h > 400 && brand.visibleFieldsC();
        const QString prefix = QStringLiteral("v3.command.fields.");
        // Makes a fresh event for each palette, so the collapsed and the expanded signature
        // entries act alike.
        const auto sign = [] { return std::make_shared<const OnFieldToAddSelected>(QStringLiteral("SIGN")); };
        if (a) {
            paletteCollapsed << paletteItem(kPen, {}, conf.canAddFields, sign());
            paletteExpanded << title(prefix + QStringLiteral("title"))
                            << paletteItem(kPen, prefix + QStringLiteral("signature.title"),
                                           conf.canAddFields, sign());
        }
        if (b) {
            // Both palettes are filled in the same pass, which keeps their order equal. These
            // entries are shown disabled and carry no event.
            for (const auto& [glyph, name] :
                 {std::pair{kInitials, "initial"}, std::pair{kStamp, "stamp"}, std::pair{kDate, "date"}}) {
                paletteCollapsed << paletteItem(glyph, {}, false);
                paletteExpanded << paletteItem(glyph, prefix + QLatin1String(name) + QStringLiteral(".title"),
                                               false);
            }
        }
        if (c) {
            // The divider belongs to this group, so none is left dangling when the group is
            // hidden.
            paletteCollapsed << CommandItem::divider();
            paletteExpanded << CommandItem::divider();
            for (const auto& [glyph, name] :
                 {std::pair{kPerson, "name"}, std::pair{kEmail, "email"}, std::pair{kCompany, "company"}}) {
                paletteCollapsed << paletteItem(glyph, {}, false);
                paletteExpanded << paletteItem(glyph, prefix + QLatin1String(name) + QStringLiteral(".title"),
                                               false);
            }
        }
    }
    // The expanded palette gets its closing divider from leftToggle instead.
    paletteCollapsed << CommandItem::divider();

    // Collapsing the expanded palette, and expanding the collapsed one again.
    CommandItem collapse = entry(CommandItemType::buttoms, kCollapse, CommandColors::blue);
    // The event carries the opposite of the state read now: while the panel is open, leftCollapsed
    // is false and a tap asks for true.
    collapse.event = std::make_shared<const OnLeftPanelCollapseEvent>(!visible.leftCollapsed);
    leftToggle = {CommandItem::divider(), collapse};
    CommandItem expand = entry(CommandItemType::buttoms, kExpand, CommandColors::blue);
    // This button belongs to the collapsed palette, so it asks for an open panel whatever the
    // current state is.
    expand.event = std::make_shared<const OnLeftPanelCollapseEvent>(false);
    leftPlain = {expand};

    // The right column's upper group: the drawers, upload and the folder.
    rightPanels.clear();
    // Builds one button of the upper group. The tooltip may be null, and then no key is set; a
    // null event leaves the button without an action.
    const auto panel = [](const IconGlyph& glyph, const char* tooltip,
                          std::shared_ptr<const SignerEvent> event, bool greenText) {
        CommandItem item = entry(CommandItemType::item, glyph, CommandColors::blue);
        if (greenText) item.textColorSet = colour(CommandColors::green);
        if (tooltip) item.tooltipKey = QString::fromLatin1(tooltip);
        item.event = std::move(event);
        return item;
    };
    if (fit.thumb && brand.visibleThumb())
        rightPanels << panel(kDocument, "v3.command.thumbnail.tooltip",
                             std::make_shared<const OnShowingThumbnailsEvent>(), false);
    if (fit.signedFields && brand.visibleSigned())
        rightPanels << panel(kSigned, "v3.command.signed.tooltip",
                             std::make_shared<const OnShowingFieldSignedEvent>(), true);
    if (fit.signing && brand.visibleSigning())
        rightPanels << panel(kToSign, "v3.command.signing.tooltip",
                             std::make_shared<const OnShowingFieldSigningEvent>(), true);
    // Added only when at least one drawer button exists, so the column does not begin with a line.
    if (!rightPanels.isEmpty()) rightPanels << CommandItem::divider();
    if (fit.upload && brand.visibleUpload()) {
        CommandItem upload = panel(kCloudUpload, "v3.command.upload.tooltip",
                                   std::make_shared<const DoDocUploadEvent>(), true);
        // Replaces the blue that panel() gave the icon, setting the upload apart from the drawers.
        upload.iconColorSet = colour(CommandColors::green);
        rightPanels << upload;
    }
    if (fit.gotoFolder && brand.visibleGotofolder()) rightPanels << panel(kFolder, nullptr, nullptr, true);

    // The right column's lower group: documents, pages and zoom.
    rightNavigation.clear();
    // False without a document, which also guards the reads of `document` in the arrows below.
    const bool pdf = document && document->isPdf;
    if (fit.navDoc && brand.visibleNavDoc()) {
        const int index = document ? document->index : 0;
        // One less than the active count, because index 0 is not numbered and shows "-". With 4
        // active documents, index 2 reads "2/3" with both arrows on, and index 3 reads "3/3" with
        // the next arrow off.
        const int last = stack.numActiveDoc() - 1;
        rightNavigation << text(index < 1 ? QStringLiteral("-")
                                          : QStringLiteral("%1/%2").arg(index).arg(last))
                        << arrow(kPreviousDoc, pdf && index > 1, std::make_shared<const OnDocJumpEvent>(-1))
                        << arrow(kNextDoc, pdf && index >= 1 && index < last,
                                 std::make_shared<const OnDocJumpEvent>(1))
                        << CommandItem::divider();
    }
    if (fit.navPage && brand.visibleNavPage()) {
        // Falls to 0 without a document, so the counter shows "-" and pageCount is read only when
        // a document exists.
        const int page = document ? document->pageSelected : 0;
        rightNavigation << text(page < 1 ? QStringLiteral("-")
                                         : QStringLiteral("%1/%2").arg(page).arg(document->pageCount))
                        << arrow(kPageUp, pdf && document->hasPreviousPage,
                                 std::make_shared<const OnPageJumpEvent>(-1))
                        << arrow(kPageDown, pdf && document->hasNextPage,
                                 std::make_shared<const OnPageJumpEvent>(1))
                        << CommandItem::divider();
    }
    // Zoom does not depend on the open document, so both buttons are enabled whenever they are
    // shown.
    if (fit.zoom && brand.visibleZoom())
        rightNavigation << arrow(kZoomIn, true, std::make_shared<const OnDocZoomEvent>(true))
                        << arrow(kZoomOut, true, std::make_shared<const OnDocZoomEvent>(false));

    // The command bar.
    commandStart.clear();
    // Back and info are present in every configuration; the three that follow depend on the
    // process settings, not on the brand.
    commandStart << command(kBack, QStringLiteral("v3.command.back.btm"), std::make_shared<const DoBack>())
                 << command(kInfo, QStringLiteral("v3.command.info.btm"),
                            std::make_shared<const OnShowingInfoEvent>());
    if (conf.notes)
        commandStart << command(kNote, QStringLiteral("v3.command.note.btm"),
                                std::make_shared<const DoNote>());
    if (conf.message)
        commandStart << command(kMessage, QStringLiteral("v3.command.message.btm"),
                                std::make_shared<const DoMessage>());
    if (conf.attributes)
        commandStart << command(kAttribute, QStringLiteral("v3.command.attribute.btm"),
                                std::make_shared<const DoAttribute>());

    commandEnd.clear();
    if (brand.visibleRollback())
        commandEnd << command(kRevert, QStringLiteral("v3.command.revert.btm"),
                              std::make_shared<const DoRevert>());
    if (brand.visibleComplete()) {
        CommandItem complete =
            command(kCheck, QStringLiteral("v3.command.complete.btm"), std::make_shared<const DoComplete>());
        // Also when every field is signed and only their return to the platform is owed: completing again
        // returns them. Not when the fields left lie only on PDFs the check refused: completing again would
        // only refuse them again.
        const MultidocService& service = MultidocService::instance();
        // Kept in a variable because it decides both whether the button is enabled and which
        // tooltip explains a disabled one.
        const bool refusedLeft = service.onlyRefusedLeft();
        // Three conditions meet: nothing waits for confirmation, the rest is not only refused
        // PDFs, and there is work, either a field to sign or a return that is owed. Three fields
        // to sign with one still to confirm leave the button off; no field but an owed return
        // turns it on.
        complete.enabled = fieldService.numToConfirm() < 1 && !refusedLeft &&
                           (fieldService.numSigningFieldsPades() >= 1 || service.nextRunNeeds().returns);
        complete.splashColorSet = colour(CommandColors::darkRed);
        if (complete.enabled) {
            // White on green replaces the green icon on white from command(), so a button that is
            // ready stands out from its neighbours.
            complete.iconColorSet = complete.textColorSet = colour(CommandColors::white);
            complete.backgroundColorSet = colour(CommandColors::green);
        } else {
            complete.tooltipKey = refusedLeft ? QStringLiteral("v3.command.complete.btm.refused.tooltip")
                                              : QStringLiteral("v3.command.complete.btm.disable.tooltip");
            complete.iconColorSet = complete.textColorSet = colour(CommandColors::blue);
            // backgroundColor() keeps a given colour on a disabled entry, so the button stays
            // white like the others in the bar instead of turning grey.
            complete.backgroundColorSet = colour(CommandColors::white);
        }
        commandEnd << complete;
    }
}

// Compares the signatures the account has left with the fields to be signed and stores the answer
// in signaturesAllowed. It reads the field counts at the time of the call, so it has to run again
// after they change.
void SigningConfCommand::verifyPermissions() {
    SignerPerm& perm = SignerBean::instance().perm;
    const FieldService& fields = FieldService::instance();
    // The CAdES counter counts one more than the CAdES fields: a signer with exactly as many signatures
    // left as fields to sign may sign them.
    const qint64 needed = fields.numSigningFieldsPades() + (fields.numSigningFieldsCades() - 1);
    // Texts of blanks alone count as empty. A single filled one is enough to apply the quota
    // check.
    if (perm.signMax.trimmed().isEmpty() && perm.signNumber.trimmed().isEmpty() &&
        perm.signNotAfter.trimmed().isEmpty()) {
        // An account without quota texts is not held back here: the platform decides.
        signaturesAllowed = true;
    } else {
        const qint64 usable = perm.usableSignature();
        const bool exhausted = perm.exaustedSignature();
        // A usable count of -1 passes whatever is needed, but an exhausted account is held back in
        // either case. With 2 PAdES fields and a CAdES counter of 2, needed is 2 + 1 = 3: 3 usable
        // signatures pass and 2 do not.
        signaturesAllowed = (usable == -1 || usable >= needed) && !exhausted;
    }
    timestampsAllowed = true;
}

// Refills the member list at each call and returns a reference to it, so a caller that keeps the
// reference sees its entries replaced by the next call.
const QList<CustomPopupItem>& SigningConfCommand::signerList() {
    // The first entry stands for all signers: its value is empty and its event carries an empty
    // serial number.
    signers = {popupItem({}, {}, QStringLiteral("v3.command.signed.signers.type.all"),
                         std::make_shared<const OnSignerSelectEvent>(QString())),
               CustomPopupItem::divider()};
    for (const SignerFieldKey& signer : FieldService::instance().signerFieldKeys) {
        // The serial number is the key and the name only the label, so two signers with the same
        // name remain separate choices.
        CustomPopupItem item = popupItem(signer.serialNumber, signer.signerName, {},
                                         std::make_shared<const OnSignerSelectEvent>(signer.serialNumber));
        item.color = colour(CommandColors::lightGrey);
        signers << item;
    }
    return signers;
}

// Rebuilt at each call like signerList(). The leading entry for all types has an empty value and
// sends FieldType::empty.
const QList<CustomPopupItem>& SigningConfCommand::fieldTypeList() {
    fieldTypes = {popupItem({}, {}, QStringLiteral("v3.command.signing.fields.type.all"),
                            std::make_shared<const OnFieldTypeSelectEvent>(FieldType::empty)),
                  CustomPopupItem::divider()};
    // The short name serves twice, as the entry's value and as the end of its translation key:
    // "date" gives "v3.command.signing.fields.type.date".
    for (const auto& [value, type] :
         {std::pair{"sign", FieldType::sign}, std::pair{"text", FieldType::text},
          std::pair{"date", FieldType::date}, std::pair{"stamp", FieldType::stamp}}) {
        fieldTypes << popupItem(QLatin1String(value), {},
                                QStringLiteral("v3.command.signing.fields.type.") + QLatin1String(value),
                                std::make_shared<const OnFieldTypeSelectEvent>(type));
    }
    return fieldTypes;
}

// The names are plain text, each in its own language, so users find theirs whatever language is
// active. There is no entry for all and no divider, since one language is always chosen.
const QList<CustomPopupItem>& SigningConfCommand::languageList() {
    languages = {popupItem(QStringLiteral("en"), QStringLiteral("English"), {},
                           std::make_shared<const OnChangeLanguages>(LanguageTypes::english)),
                 popupItem(QStringLiteral("it"), QStringLiteral("Italiano"), {},
                           std::make_shared<const OnChangeLanguages>(LanguageTypes::italiano))};
    return languages;
}

}  // namespace velmora::process
