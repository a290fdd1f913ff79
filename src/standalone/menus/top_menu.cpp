// The workspace toolbar model.
#include "standalone/menus/top_menu.h"

#include "core/app/app_engine.h"
#include "core/brand/abstract_color.h"
#include "core/localization/locale_service.h"
#include "model/store/shared/store_service.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/menus/menu_registry.h"

namespace velmora::standalone {
namespace {

// Returns a shared entry, so the same object can sit in a toolbar list and a small-screen list,
// and a later change of its colour or enablement reaches both.
TopMenus::Entry iconEntry(const char* tooltipKey, const char* disabledTooltipKey, const char* icon,
                          const char* focusKey, std::shared_ptr<const DashEvent> event) {
    auto entry = std::make_shared<TopStruct>();
    entry->type = TopStructType::icon;
    entry->tooltipKey = QString::fromLatin1(tooltipKey);
    entry->disabledTooltipKey = QString::fromLatin1(disabledTooltipKey);
    entry->icon = QString::fromLatin1(icon);
    entry->focusKey = QString::fromLatin1(focusKey);
    entry->event = std::move(event);
    return entry;
}

}  // namespace

TopMenus& TopMenus::instance() {
    static TopMenus* menus = new TopMenus;  // kept until the program ends
    return *menus;
}

namespace {

// Every local store of the standalone store service (a library below) ends with the toolbar's rebuild.
[[maybe_unused]] const bool toolbarResetInstalled = [] {
    // Handed over by the initialiser of a variable nobody reads, so no other code has to call it.
    // The lambda reaches the menus through instance(), which makes them if they do not exist yet.
    shared::StoreService::setToolbarReset([] { TopMenus::instance().reset(); });
    return true;
}();

}  // namespace

TopMenus::TopMenus() {
    MenuRegistry::instance().setReset(MenuKind::top, [] { TopMenus::instance().reset(); });
}

// Builds new entries each time instead of updating the old ones, so an entry kept from before a
// rebuild no longer reflects the toolbar.
void TopMenus::reset() {
    lefts.clear();
    centers.clear();
    rights.clear();
    mobileMenuTopleft.clear();
    mobileMenuTopright.clear();

    const Entry upload = iconEntry("btm.omni.top.upload.tooltip", "", "iconUpload", "onboard.omni.top.upload",
                                   std::make_shared<OnUploadEvent>());
    lefts << upload;
    mobileMenuTopleft << upload;

    const DocumentsStack& stack = DocumentsStack::instance();
    const FieldsService& fields = FieldsService::instance();
    const bool pendingSave = shared::StoreService::instance().pendingSave;
    // With no document open, upload is the whole toolbar: one entry in `lefts`, the same one in
    // `mobileMenuTopleft`, and the other three lists empty.
    if (stack.isEmpty()) return;

    // The selected document, when there is one that is still open.
    auto selected = stack.get(stack.selectedIndex);
    // A deleted document counts as no selection, so the PDF checks below come out false and the
    // entries that need pages are disabled.
    if (selected && selected->deleted) selected.reset();
    const bool selectedPdf = selected && selected->isPdf;
    // A PDF that could not be opened shows no page: nothing to place a field on, nothing to zoom.
    const bool selectedPages = selectedPdf && !selected->isUnreadablePdf();
    const QString selectedKey = stack.selectedKey;

    const Entry addPades = iconEntry("btm.omni.top.addpades.tooltip", "btm.omni.top.addpades.dis.tooltip",
                                     "iconAddPades", "onboard.omni.top.addfield",
                                     std::make_shared<OnFieldAddEvent>(selectedKey, MySignType::pades));
    addPades->color = palette::kGreen;
    addPades->label = LocaleService::translate(QStringLiteral("btm.omni.top.addpades.text"));
    // Needs a PDF whose pages can be shown, because the field is placed on a page.
    addPades->enabled = selectedPages;
    const Entry addCades = iconEntry("btm.omni.top.addcades.tooltip", "btm.omni.top.addcades.tooltip.dis",
                                     "iconAddCades", "onboard.omni.top.addp7m",
                                     std::make_shared<OnFieldAddEvent>(selectedKey, MySignType::cades));
    addCades->color = palette::kGreen;
    addCades->label = LocaleService::translate(QStringLiteral("btm.omni.top.addcades.text"));
    // No file type is asked for, so a document that is not a PDF can still get this one. It is
    // disabled once the fields service reports a cades signing for the selected key.
    addCades->enabled = !fields.isDocSigningByType(MySignType::cades, selectedKey);
    lefts << addPades << addCades;
    mobileMenuTopleft << addPades << addCades;

    const Entry zoomIn = iconEntry("btm.omni.top.docplus.tooltip", "btm.omni.top.docminus.dis.tooltip",
                                   "iconPlus", "", std::make_shared<OnZoomInDocumentEvent>());
    const Entry zoomOut = iconEntry("btm.omni.top.docminus.tooltip", "btm.omni.top.docminus.dis.tooltip",
                                    "iconMinus", "", std::make_shared<OnZoomOutDocumentEvent>());
    // Both zoom entries share one condition, so they switch together; an unreadable PDF disables
    // both.
    zoomIn->enabled = zoomOut->enabled = selectedPages;
    centers << zoomIn << zoomOut;

    const Entry folder =
        iconEntry("btm.omni.top.gotofolder.tooltip", "", "iconGoFolder", "onboard.omni.top.gotofolder",
                  std::make_shared<OnGotoFolderEvent>(selectedKey));
    folder->color = palette::kBlue;
    // Pending saves work in opposite directions here and on the save entry: while `pendingSave` is
    // true the folder is disabled and save is enabled. Without pending saves the folder needs only
    // a selected key.
    folder->enabled = !selectedKey.isEmpty() && !pendingSave;
    rights << folder;

    // For the Rondel brand the undo entry is left out, not disabled, so save follows the folder
    // directly.
    if (!AppEngine::instance().brandIsRondel()) {
        const Entry undo =
            iconEntry("btm.omni.top.undo.tooltip", "btm.omni.top.undo.dis.tooltip", "iconRevert",
                      "onboard.omni.top.undo", std::make_shared<OnUndoDocumentsEvent>());
        // Only while a document can be put back as it was before signing.
        undo->enabled = MultidocService::instance().canUndo();
        rights << undo;
    }
    const Entry save = iconEntry("btm.omni.top.save.tooltip", "btm.omni.top.save.dis.tooltip", "iconSave",
                                 "onboard.omni.top.save", std::make_shared<OnSaveDocumentsEvent>());
    save->enabled = pendingSave;
    rights << save;

    // Built by hand because iconEntry() always makes the icon type and this one is a button.
    auto complete = std::make_shared<TopStruct>();
    complete->type = TopStructType::button;
    complete->tooltipKey = QStringLiteral("btm.omni.top.complete.tooltip");
    complete->disabledTooltipKey = QStringLiteral("btm.omni.top.complete.dis.tooltip");
    complete->icon = QStringLiteral("iconSign");
    complete->focusKey = QStringLiteral("onboard.omni.top.complete");
    // The count is asked for without a document key, so it is not tied to the selection: zero
    // fields disable the button, and one is enough to enable it whichever document is selected.
    complete->enabled = fields.numSigningFields() > 0;
    rights << complete;
    mobileMenuTopright << complete;
}

}  // namespace velmora::standalone
