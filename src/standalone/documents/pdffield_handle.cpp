// Field handles of the standalone workspace.
#include "standalone/documents/pdffield_handle.h"

#include <QUuid>

#include "core/storage/file_extension.h"
#include "model/signer/standalone/signer.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"

namespace velmora::standalone {
namespace {

// Builds the field and page handles of the standalone workspace, keys them, and turns a field's
// stored rectangle into view and popup coordinates. A field's key is made from its document key,
// its page key and an id, so the document can be read back from the key, and selection is looked
// up by key in FieldsService rather than kept in the handle. A rectangle is held either as a size
// or as right and bottom edges, with right at -1 meaning the size counts. Popup placement also
// needs the viewer of the selected document.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

QString toString(MySignState state) {
    switch (state) {
        case MySignState::added:
            return QStringLiteral("MySignState.added");
        case MySignState::signed_:
            return QStringLiteral("MySignState.signed");
        case MySignState::cmd:
            return QStringLiteral("MySignState.cmd");
    }
    // A value outside the enumerators gives a null string.
    return {};
}

// Clearing the edges makes the size count: getFieldToView and pageRect test right for -1, and
// stale edges would override the new size.
void PdfFieldPos::setWH(double newWidth, double newHeight) {
    width = newWidth;
    height = newHeight;
    right = bottom = -1;
}

// Top comes before left in the arguments; both are doubles, so a swapped call still compiles.
void PdfFieldPos::setLTWH(double newTop, double newLeft, double newWidth, double newHeight) {
    top = newTop;
    left = newLeft;
    setWH(newWidth, newHeight);
}

QString PdfPageHandle::buildKey(int index, const QString& name, int page) {
    return buildPageKey(index, name, page);
}

QString PdfPageHandle::changeKey(const QString& pageKey, int page) {
    return changePageKey(pageKey, page);
}

PdfPageHandle PdfPageHandle::real(int index, const QString& name, int page) {
    PdfPageHandle handle;
    handle.key = buildKey(index, name, page);
    return handle;
}

PdfPageHandle PdfPageHandle::generic(int index, const QString& name, int page) {
    return real(index, name, page);
}

std::shared_ptr<PdfFieldHandle> PdfFieldHandle::generic(const QString& docKey, int number,
                                                        const QString& pageKey, MySignType kind) {
    auto handle = std::make_shared<PdfFieldHandle>();
    handle->iField = number;
    handle->pageHandleKey = pageKey;
    handle->state = MySignState::added;
    // A p7m request is stored as a cades field, while the settings below are still chosen by the
    // original kind.
    handle->type = kind == MySignType::p7m ? MySignType::cades : kind;
    handle->key = buildKey(docKey, pageKey, newId());
    handle->fieldSettings = Signer::instance().fieldInstance(kind);
    return handle;
}

// The caller supplies the id and the state, unlike generic(), which draws a fresh id and starts as
// added.
std::shared_ptr<PdfFieldHandle> PdfFieldHandle::signed_(const QString& docKey, int number,
                                                        const QString& pageKey, const QString& id,
                                                        MySignType kind, MySignState state) {
    auto handle = std::make_shared<PdfFieldHandle>();
    handle->iField = number;
    handle->pageHandleKey = pageKey;
    handle->state = state;
    handle->type = kind;
    handle->key = buildKey(docKey, pageKey, id);
    handle->fieldSettings = Signer::instance().fieldInstance(kind);
    return handle;
}

// Key, page key and settings keep their defaults, so this handle names no document.
std::shared_ptr<PdfFieldHandle> PdfFieldHandle::empty() {
    auto handle = std::make_shared<PdfFieldHandle>();
    handle->iField = -1;
    handle->type = MySignType::pades;
    handle->state = MySignState::cmd;
    return handle;
}

QString PdfFieldHandle::buildKey(const QString& docKey, const QString& pageKey, const QString& id) {
    return buildFieldKey(docKey, pageKey, id);
}

QString PdfFieldHandle::getDocKey() const {
    return docKeyOfFieldKey(key);
}

bool PdfFieldHandle::isSelected() const {
    return FieldsService::instance().isFieldSelected(state, key);
}

bool PdfFieldHandle::isLastAdded() const {
    return FieldsService::instance().isFieldLastAdded(key);
}

void PdfFieldHandle::changePage(int page) {
    pageHandleKey = PdfPageHandle::changeKey(pageHandleKey, page);
    // getDocKey() still reads the old key here, before the assignment replaces it. The id is new
    // too, so a key stored elsewhere no longer matches this field.
    key = buildKey(getDocKey(), pageHandleKey, newId());
    position.setPage(page);
}

void PdfFieldHandle::changePreference(const QString& presetKey) {
    fieldSettings = Signer::instance().fieldChange(presetKey);
}

// At zoom 1.5 a field with top 100, left 50, width 120 and height 40 gives 150, 75, 180 and 60.
PdfFieldToView PdfFieldHandle::getFieldToView() const {
    const double z = zoomFactor;
    const PdfFieldPos& p = position;
    if (p.right == -1) return PdfFieldToView(p.top * z, p.left * z, p.width * z, p.height * z);
    // A found rectangle comes from the analysis already in the coordinates of the page as shown (its
    // rotation applied), the same space as the viewer's pages: it is only scaled, whatever the rotation.
    return PdfFieldToView(p.top * z, p.left * z, (p.right - p.left) * z, (p.bottom - p.top) * z);
}

// The same choice between size and edges as getFieldToView, but unscaled and with left first, as
// QRectF expects.
QRectF PdfFieldHandle::pageRect() const {
    const PdfFieldPos& p = position;
    if (p.right == -1) return QRectF(p.left, p.top, p.width, p.height);
    return QRectF(p.left, p.top, p.right - p.left, p.bottom - p.top);
}

// The field should belong to the selected document, whose viewer is used; without a viewer the
// TarvosException reaches whoever awaits the task.
QCoro::Task<> PdfFieldHandle::setWPosition() {
    const std::shared_ptr<PdfViewerController> controller =
        MultidocService::instance().getVistraSelectedController();
    // The callback keeps neither the field nor the viewer alive and does nothing once either is
    // gone. The handle must be owned by a shared_ptr for the lock to succeed.
    const std::weak_ptr<PdfFieldHandle> weak = weak_from_this();
    const std::weak_ptr<PdfViewerController> viewer = controller;
    controller->runWhenLoaded([weak, viewer](const PdfDocumentInfo& info) {
        const auto self = weak.lock();
        const auto view = viewer.lock();
        if (!self || !view) return;
        const int p = self->position.page();
        const PdfPageInfo* page = info.page(p);
        if (!page) return;
        const double pageHeight = page->size.height();
        // The unit square one unit above the page's bottom-left corner, where the page's own coordinates
        // start: its top less the page's height is the page's top in document units.
        const QRectF r = view->documentRect(p, QRectF(1, pageHeight - 2, 1, 1));
        const QRectF v = view->visibleRect();
        const double z = self->zoomFactor;
        // With r.top() 1742, a page height of 842 and a field top of 100, y is 1000 in document
        // units.
        const double y = r.top() - pageHeight + self->position.top;
        const double d =
            SignerSettings::instance().omniKey == QLatin1String("onlyright") ? 10 : 210 - r.left();
        const double left = (d - v.left() + self->position.left - 2) * z;
        double top;
        // The 250 and 30 are not scaled by the zoom. At zoom 1 with the visible area from 0 to 800
        // the limit is 520: a field at y 600 puts the popup at 352, while one at 300 with height
        // 40 puts it at 344.
        if (y * z > v.bottom() * z - 250 - 30)
            top = (y - v.top()) * z - 250 + 2;  // too little room below: the popup opens above
        else
            top = (y - v.top() + self->position.height + 2) * z + 2;
        self->popupPosition.setLTWH(top, left, -1, -1);
    });
    // The callback is not awaited, so popupPosition may still hold its earlier value when the task
    // ends.
    co_return;
}

}  // namespace velmora::standalone
