// The standalone fields service.
#include "standalone/documents/fields_service.h"

#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>

#include "core/logging/logger.h"
#include "core/logging/trace_event.h"
#include "core/storage/file_extension.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/multidoc_service.h"

namespace velmora::standalone {
namespace {

// Keeps the workspace's fields in two lists, those still to be signed and the signed ones, plus a
// map of page handles. Adding a field to sign takes the document selected in DocumentsStack, lists
// a new handle for it and has MultidocService refresh that document's overlays. A PAdES field is
// listed at once but gets its position later, when the viewer has loaded. Selections are held as
// keys and looked up on demand, so a removed field is simply no longer found. Removals renumber
// what remains from 1.
constexpr double kMinNewFieldHeight = 45;
constexpr double kMaxNewFieldWidth = 450;

const Logger& logger() {
    static const Logger l(QStringLiteral("FieldsService  "));
    return l;
}

// The list may also hold fields of kind p7m or xades; these are not counted by numSigningFields.
bool isSigningKind(const PdfFieldHandle& h) {
    return h.type == MySignType::pades || h.type == MySignType::cades;
}

// Level boxes share the signed list with real signatures, so counts and lookups of signatures have
// to filter them out.
bool isLevelBox(const PdfFieldHandle& h) {
    return h.type == MySignType::cmd;
}

// Dereferences each handle without a test: the lists must never hold a null one.
template <typename Pred>
int countIf(const std::vector<FieldsService::Handle>& list, Pred pred) {
    return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const auto& h) { return pred(*h); }));
}

QString rounded(double value) {
    return QString::number(std::lround(value));
}

}  // namespace

FieldsService& FieldsService::instance() {
    static FieldsService* service = new FieldsService;  // kept until the program ends
    return *service;
}

void FieldsService::resetForTests() {
    FieldsService& s = instance();
    s.reset();
    s.selectedKey.reset();
    s.selectedSignedKey.reset();
    s.lastAddedKey.reset();
}

// The selection keys stay set; until they are replaced their lookups answer null, as the fields
// are gone.
void FieldsService::reset() {
    _pdfFieldHandles.clear();
    _pdfSignedHandles.clear();
    _pdfPageHandles.clear();
}

void FieldsService::resetPdfSignedHandles() {
    _pdfSignedHandles.clear();
}

// The first handle of a page wins. A later one with the same key is ignored, so changes made
// through getPdfPageHandle are not overwritten.
void FieldsService::addPdfPageHandle(const PdfPageHandle& handle) {
    if (!_pdfPageHandles.contains(handle.key)) _pdfPageHandles.insert(handle.key, handle);
}

// Points at the value inside the map, so edits through it are kept. Do not hold it across a reset,
// which destroys the value.
PdfPageHandle* FieldsService::getPdfPageHandle(const QString& pageKey) {
    const auto it = _pdfPageHandles.find(pageKey);
    return it == _pdfPageHandles.end() ? nullptr : &it.value();
}

int FieldsService::numSigningFields() const {
    return countIf(_pdfFieldHandles, isSigningKind);
}

int FieldsService::numSigningFieldsPades() const {
    return countIf(_pdfFieldHandles, [](const PdfFieldHandle& h) { return h.type == MySignType::pades; });
}

int FieldsService::numSigningFieldsCades() const {
    return countIf(_pdfFieldHandles, [](const PdfFieldHandle& h) { return h.type == MySignType::cades; });
}

int FieldsService::numSigningTimestampPades() const {
    return countIf(_pdfFieldHandles, [](const PdfFieldHandle& h) {
        return h.type == MySignType::pades && h.fieldSettings.tsp;
    });
}

int FieldsService::numSigningTimestampCades() const {
    return countIf(_pdfFieldHandles, [](const PdfFieldHandle& h) {
        return h.type == MySignType::cades && h.fieldSettings.tsp;
    });
}

int FieldsService::numSignedFields() const {
    return countIf(_pdfSignedHandles, [](const PdfFieldHandle& h) { return !isLevelBox(h); });
}

int FieldsService::numSignedDocLevel(const QString& docKey, int level) const {
    return static_cast<int>(getSignedByDoc(docKey, level).size());
}

// The set counts a document once however many fields it has: three fields on one document and one
// on another give 2.
int FieldsService::numDocSigning() const {
    QSet<QString> documents;
    for (const Handle& h : _pdfFieldHandles) documents.insert(h->getDocKey());
    return static_cast<int>(documents.size());
}

bool FieldsService::isDocSigned(const QString& docKey) const {
    return countIf(_pdfSignedHandles, [&](const PdfFieldHandle& h) { return h.getDocKey() == docKey; }) > 0;
}

bool FieldsService::isDocToSign(const QString& docKey) const {
    return countIf(_pdfFieldHandles, [&](const PdfFieldHandle& h) { return h.getDocKey() == docKey; }) > 0;
}

bool FieldsService::isDocSigningByType(MySignType kind, const QString& docKey) const {
    return countIf(_pdfFieldHandles,
                   [&](const PdfFieldHandle& h) { return h.type == kind && h.getDocKey() == docKey; }) > 0;
}

bool FieldsService::isSigningCadesP7mFile() const {
    return countIf(_pdfFieldHandles, [](const PdfFieldHandle& h) {
               return h.type == MySignType::cades && h.fieldSettings.cadesType != CadesTypeList::none;
           }) > 0;
}

// The selected key may outlive its field, for example after removeFieldByKey, so null also means a
// selection that no longer exists.
FieldsService::Handle FieldsService::getFieldSigningSelected() const {
    if (!selectedKey) return nullptr;
    for (const Handle& h : _pdfFieldHandles)
        if (h->key == *selectedKey) return h;
    return nullptr;
}

FieldsService::Handle FieldsService::getFieldSignedSelected() const {
    if (!selectedSignedKey) return nullptr;
    for (const Handle& h : _pdfSignedHandles)
        if (h->key == *selectedSignedKey) return h;
    return nullptr;
}

// Signed fields take precedence over fields to sign. Among signed fields sharing a key the last
// one wins, among fields to sign the first.
FieldsService::Handle FieldsService::getHandleByKey(const QString& key) const {
    Handle found;
    for (const Handle& h : _pdfSignedHandles)
        if (h->key == key) found = h;
    if (found) return found;
    for (const Handle& h : _pdfFieldHandles)
        if (h->key == key) return h;
    return nullptr;
}

// Any state other than `signed_` reads the list of fields to sign; an index out of range gives
// null.
FieldsService::Handle FieldsService::getHandle(MySignState state, int index) const {
    const auto& list = state == MySignState::signed_ ? _pdfSignedHandles : _pdfFieldHandles;
    if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
    return list[index];
}

// Fields to sign come first, then the signed ones, level boxes included.
QList<FieldsService::Handle> FieldsService::getFielsByPageHandle(const QString& pageKey) const {
    QList<Handle> fields;
    for (const Handle& h : _pdfFieldHandles)
        if (h->pageHandleKey == pageKey) fields << h;
    for (const Handle& h : _pdfSignedHandles)
        if (h->pageHandleKey == pageKey) fields << h;
    return fields;
}

QList<FieldsService::Handle> FieldsService::getPdfFieldByDoc(const QString& docKey) const {
    VLOG_FINE(logger(), QStringLiteral("SRV.FIELDS.DOC.FIELDS:"));
    QList<Handle> fields;
    for (const Handle& h : _pdfFieldHandles)
        if (h->getDocKey() == docKey) fields << h;
    return fields;
}

// A level of -1 stands for all levels. Level boxes are left out, although they carry a level too.
QList<FieldsService::Handle> FieldsService::getSignedByDoc(const QString& docKey, int level) const {
    VLOG_FINE(logger(), QStringLiteral("SRV.FIELDS.DOC.SIGNED:"));
    QList<Handle> fields;
    for (const Handle& h : _pdfSignedHandles)
        if (!isLevelBox(*h) && h->getDocKey() == docKey && (level == -1 || h->level == level)) fields << h;
    return fields;
}

// The list position of the document's first CAdES field, or -1. The add methods use it to insert
// other fields ahead of that one.
int FieldsService::firstTypeByType(const QString& docKey) const {
    for (int i = 0; i < static_cast<int>(_pdfFieldHandles.size()); ++i) {
        const PdfFieldHandle& h = *_pdfFieldHandles[i];
        if (h.type == MySignType::cades && h.getDocKey() == docKey) return i;
    }
    return -1;
}

// The number for the document's next level box, starting at 1. It counts all signed handles of the
// document, not just boxes.
int FieldsService::getNumComandFieldByDoc(const QString& docKey) const {
    return 1 + countIf(_pdfSignedHandles, [&](const PdfFieldHandle& h) { return h.getDocKey() == docKey; });
}

// Setting one key clears the other, so a signed field and a field to sign are not selected
// together.
void FieldsService::selectField(const PdfFieldHandle& handle) {
    if (handle.state == MySignState::signed_) {
        selectedSignedKey = handle.key;
        selectedKey.reset();
    } else {
        selectedKey = handle.key;
        selectedSignedKey.reset();
    }
    lastAddedKey.reset();
}

void FieldsService::unselectField() {
    selectedKey.reset();
    selectedSignedKey.reset();
}

// A new field is marked as last added instead of selected; selecting any field later removes the
// mark.
void FieldsService::selectLastAdded(const PdfFieldHandle& handle) {
    selectedKey.reset();
    lastAddedKey = handle.key;
}

// An unset optional equals no key, so having no selection needs no test of its own.
bool FieldsService::isFieldSelected(MySignState state, const QString& key) const {
    return (state == MySignState::signed_ && selectedSignedKey == key) || selectedKey == key;
}

bool FieldsService::isFieldLastAdded(const QString& key) const {
    return lastAddedKey == key;
}

// Proposes a top left corner from what the view shows, moves it away from fields already on the
// page, then forces it onto the page. `Wp` and `Hp` are the page's size, `W` and `H` the field's,
// `V` the visible area and `B` the page's bottom edge in the same coordinates as `V`.
QPointF FieldsService::placeNewField(double Wp, double Hp, double W, double H, const QRectF& V, double B,
                                     const QList<Handle>& samePage) {
    TraceEvent trace(QStringLiteral("POSITIONS.ADD: "));
    double y;
    if (B > V.bottom()) {
        // The page's bottom lies below the visible area: start from the visible bottom.
        trace.append("|A.1");
        // The part of the page hidden below the view is taken off its height. With a page 842
        // high, its bottom at 1200 and the view ending at 1000, y0 is 642, and a field 100 high
        // starts at 542.
        const double y0 = Hp - (B - V.bottom());
        y = y0 > H ? y0 - H : (y0 >= 0 ? y0 : 0);
    } else {
        trace.append("|B.1");
        if (B - V.top() < Hp / 2) {
            trace.append("|B.2");
            // Leaves 80 units under the field: on a page 842 high, a field 100 high starts at 662
            // and ends at 762.
            y = Hp - H - 80;
        } else {
            trace.append("|B.3");
            y = Hp > H - 80 ? Hp - H - 80 : (Hp >= 0 ? Hp : 0);
        }
    }
    const double visibleWidth = V.right() - V.left();
    // Keeps the field near the right edge of what can be seen. For a page 595 wide and a field 105
    // wide, a view wider than the page gives 440, and a narrower one reaching past the page's
    // right edge gives 390. A view ending at 400 gives 295.
    double x;
    if (visibleWidth > Wp)
        x = Wp - W - 50;
    else if (V.right() > Wp)
        x = Wp - W - 100;
    else if (V.right() > W)
        x = V.right() - W;
    else
        x = V.left() > 0 ? V.left() : 0;
    trace.append(QStringLiteral(" |PW:") + rounded(Wp) + QStringLiteral("|VL:") + rounded(V.left()) +
                 QStringLiteral("|VW:") + rounded(visibleWidth) + QStringLiteral("|VR:") +
                 rounded(V.right()) + QStringLiteral("|X:") + rounded(x) + QStringLiteral("|Y:") +
                 rounded(y));
    // Traced before the search for a free spot, so the log shows the first proposal and not
    // necessarily the final place.
    trace.traceCall(logger());

    // Up to ten candidates, stepping up and left by 50 after each collision; the sixth starts again a
    // little left of and above the first.
    double cx = x;
    double cy = y;
    std::optional<QPointF> taken;
    // From 440/662 the first five candidates run down to 240/462, and the sixth is 365/637. A
    // coordinate that a step would make negative stays as it is while the other may still move.
    for (int attempt = 0; attempt < 10 && !taken; ++attempt) {
        if (attempt == 5) {
            cx = x - 75 >= 0 ? x - 75 : x;
            cy = y - 25 >= 0 ? y - 25 : y;
        }
        // A candidate collides when its top left corner lies inside another field's rectangle,
        // edges included.
        const bool collides = std::any_of(samePage.begin(), samePage.end(), [&](const Handle& other) {
            // A left of -1 marks a field still waiting for its place, which has no rectangle to
            // avoid.
            if (other->position.left == -1) return false;
            const QRectF r = other->pageRect();
            return cx >= r.left() && cx <= r.right() && cy >= r.top() && cy <= r.bottom();
        });
        if (!collides) {
            taken = QPointF(cx, cy);
        } else {
            if (cx - 50 >= 0) cx -= 50;
            if (cy - 50 >= 0) cy -= 50;
        }
    }
    // When all ten candidates are taken the first proposal is used, and fields may overlap.
    QPointF place = taken.value_or(QPointF(x, y));
    // Whatever the view showed, the field lies on its page.
    place.setX(std::clamp(place.x(), 0.0, std::max(0.0, Wp - W)));
    // The inner maximum keeps the upper bound from going negative, as std::clamp requires the
    // lower bound not to exceed it. A field taller than its page lands at 0.
    place.setY(std::clamp(place.y(), 0.0, std::max(0.0, Hp - H)));
    return place;
}

// Works in two steps: the field is sized and listed now, and the callback given to the viewer
// places it once page sizes are known. Until then the returned handle has no usable position.
FieldsService::Handle FieldsService::addSignPadesHandle() {
    VLOG_FINE(logger(), QStringLiteral("SRV.FIELDS.ADD.PADES:"));
    DocumentsStack& stack = DocumentsStack::instance();
    MultidocService& service = MultidocService::instance();
    // Selecting the key already selected brings the stack's index in line with it and fetches the
    // document.
    const auto document = stack.selectByKey(stack.selectedKey);
    if (!document) return nullptr;
    // A PDF that could not be opened has no page to place a field on.
    if (document->isUnreadablePdf()) return nullptr;
    // Fails (and nothing is added) when the document has no viewer.
    const std::shared_ptr<PdfViewerController> controller = service.getVistraSelectedController();
    int page = service.currentPage;
    // The page last reported may belong to a longer document: this one's current page stands in.
    if (controller->isReady() && controller->document() && !controller->document()->page(page))
        page = std::max(1, controller->currentPage());
    const QString docKey = stack.selectedKey;
    const QString pageKey = PdfPageHandle::buildKey(document->index, document->name, page);
    Handle handle = PdfFieldHandle::generic(docKey, static_cast<int>(_pdfFieldHandles.size()) + 1, pageKey,
                                            MySignType::pades);

    const auto& preference = handle->fieldSettings.preference;
    const double ratio = preference ? preference->ratio : 1.0;
    // The ratio is height over width. A square appearance gets 105 by 105; a flat one with ratio
    // 0.3 gets the larger scale and becomes 300 by 90.
    const double scale = ratio > 0.4 ? 0.7 : 2;
    PdfFieldPos fresh;
    fresh.setPage(page);
    fresh.width = 150 * scale;
    fresh.height = ratio * fresh.width;
    // A very wide appearance (a default text preset is some sixteen times wider than high) would give a
    // strip too low to read or to take hold of: the field is at least 45 high and, up to 450, as wide as
    // the appearance asks at that height.
    if (fresh.height < kMinNewFieldHeight && ratio > 0) {
        fresh.height = kMinNewFieldHeight;
        // With a ratio of 0.12, 300 by 36 is too low, so the field becomes 375 by 45. At one
        // sixteenth the width would be 720 and is held at 450. The lower bound keeps the field
        // from getting narrower than first computed.
        fresh.width = std::clamp(kMinNewFieldHeight / ratio, fresh.width, kMaxNewFieldWidth);
    }

    // In the list (before the document's request) while it waits for its place: a field whose left is
    // still -1 is no obstacle to itself.
    const int before = firstTypeByType(docKey);
    if (before >= 0)
        _pdfFieldHandles.insert(_pdfFieldHandles.begin() + before, handle);
    else
        _pdfFieldHandles.push_back(handle);

    // The callback holds weak references so that it neither keeps the viewer alive nor brings back
    // a field removed before loading finished. Capturing `this` is fine because the service is
    // never destroyed.
    const std::weak_ptr<PdfFieldHandle> weakHandle = handle;
    const std::weak_ptr<PdfViewerController> weakController = controller;
    controller->runWhenLoaded([this, weakHandle, weakController, fresh, docKey](const PdfDocumentInfo& info) {
        const Handle placed = weakHandle.lock();
        const auto view = weakController.lock();
        const PdfPageInfo* pageInfo = info.page(fresh.page());
        // When the field, the viewer or the page is gone, the position stays unset and the
        // overlays are not refreshed from here.
        if (!placed || !view || !pageInfo) return;
        const double Wp = pageInfo->size.width();
        const double Hp = pageInfo->size.height();
        // Maps a point one unit above the page's lower edge into the viewer's coordinates, to
        // compare the page's end with the visible area.
        const double B = view->documentRect(fresh.page(), QRectF(1, Hp - 1, 0, 0)).bottom();
        const QPointF at = placeNewField(Wp, Hp, fresh.width, fresh.height, view->visibleRect(), B,
                                         getFielsByPageHandle(placed->pageHandleKey));
        PdfFieldPos position = fresh;
        // The vertical coordinate goes first here, the reverse of QPointF's order.
        position.setPosition(at.y(), at.x());
        placed->position = position;
        fieldsChanged(docKey);
    });

    selectLastAdded(*handle);
    return handle;
}

FieldsService::Handle FieldsService::addSignCadesHandle() {
    DocumentsStack& stack = DocumentsStack::instance();
    // A document takes one CAdES field at most, so a second request answers null and changes
    // nothing.
    if (isDocSigningByType(MySignType::cades, stack.selectedKey)) return nullptr;
    const auto document = stack.selectByKey(stack.selectedKey);
    if (!document) return nullptr;
    // The field stands on no page, so its key is built with page 0, while real pages count from 1.
    // The index is the one selectByKey has just set.
    const QString pageKey = PdfPageHandle::buildKey(stack.selectedIndex, document->getFileNameCompact(70), 0);
    Handle handle = PdfFieldHandle::generic(stack.selectedKey, static_cast<int>(_pdfFieldHandles.size()) + 1,
                                            pageKey, document->isP7m ? MySignType::p7m : MySignType::cades);
    _pdfFieldHandles.push_back(handle);
    fieldsChanged(stack.selectedKey);
    return handle;
}

FieldsService::Handle FieldsService::addSignXadesHandle() {
    VLOG_FINE(logger(), QStringLiteral("SRV.FIELDS.ADD.XADES:"));
    DocumentsStack& stack = DocumentsStack::instance();
    if (isDocSigningByType(MySignType::xades, stack.selectedKey)) return nullptr;
    const auto document = stack.selectByKey(stack.selectedKey);
    if (!document) return nullptr;
    const QString pageKey = PdfPageHandle::buildKey(stack.selectedIndex, document->getFileNameCompact(70), 0);
    Handle handle = PdfFieldHandle::generic(stack.selectedKey, static_cast<int>(_pdfFieldHandles.size()) + 1,
                                            pageKey, MySignType::xades);
    // Goes ahead of the document's CAdES field when there is one, as a PAdES field does; otherwise
    // it goes last.
    const int before = firstTypeByType(stack.selectedKey);
    if (before >= 0)
        _pdfFieldHandles.insert(_pdfFieldHandles.begin() + before, handle);
    else
        _pdfFieldHandles.push_back(handle);
    fieldsChanged(stack.selectedKey);
    return handle;
}

FieldsService::Handle FieldsService::addCaDESCommandHandle(const QString& docKey, int levels,
                                                           const QString& levelName) {
    // Selects the document as a side effect, which is why the stack's selected key can be used for
    // the box below.
    DocumentsStack& stack = DocumentsStack::instance();
    const auto document = stack.selectByKey(docKey);
    if (!document) return nullptr;
    // The boxes stand on the envelope's own page, the first and only page of its placeholder view, not on
    // the page last read in some other document.
    const int page = 1;
    const QString pageKey = PdfPageHandle::buildKey(document->index, document->name, page);
    Handle box = PdfFieldHandle::signed_(stack.selectedKey, static_cast<int>(_pdfFieldHandles.size()) + 1,
                                         pageKey, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                         MySignType::cmd, MySignState::cmd);
    // Counted before the box is listed; afterwards the box would count itself and its number would
    // be one too high.
    const int n = getNumComandFieldByDoc(docKey);
    box->level = n;
    box->levels = levels;
    box->levelName = levelName;
    box->position.setPage(page);
    // Nests the boxes 50 units inside one another: the first is 500 by 750 at 50/50, the second
    // 400 by 650 at 100/100, the third 300 by 550 at 150/150.
    box->position.setLTWH(50.0 * n, 50.0 * n, 500 - 100.0 * (n - 1), 750 - 100.0 * (n - 1));
    _pdfSignedHandles.push_back(box);
    selectField(*box);
    return box;
}

// Numbers follow list order without gaps, so this has to run after every removal.
void FieldsService::renumber(std::vector<Handle>& list) {
    int number = 0;
    for (const Handle& h : list) h->iField = ++number;
}

void FieldsService::removeFieldByKey(const QString& key) {
    VLOG_FINE(logger(), QStringLiteral("SRV.FIELDS.REM.FIELD2:"));
    // The document's key is read from the field's key up front, as the handle may no longer exist
    // after the removal.
    const QString docKey = docKeyOfFieldKey(key);
    std::erase_if(_pdfFieldHandles, [&](const Handle& h) { return h->key == key; });
    renumber(_pdfFieldHandles);
    fieldsChanged(docKey);
}

void FieldsService::removeToSignFields(const QSet<QString>& kept) {
    VLOG_FINE(logger(), QStringLiteral("SRV.FIELDS.REM.SIGNING:"));
    QSet<QString> documents;
    // The predicate also notes which documents lose a field, so that each is refreshed once at the
    // end and untouched documents are not refreshed at all.
    std::erase_if(_pdfFieldHandles, [&](const Handle& h) {
        if (h->state != MySignState::added || kept.contains(h->getDocKey())) return false;
        documents.insert(h->getDocKey());
        return true;
    });
    // Renumbering precedes the refresh, so the overlays meet the final numbers.
    renumber(_pdfFieldHandles);
    selectedKey.reset();
    for (const QString& docKey : documents) fieldsChanged(docKey);
}

// Clears both lists, level boxes included. Both are renumbered, since the fields of other
// documents may have moved up.
void FieldsService::removeFieldsByDoc(const QString& docKey) {
    VLOG_FINE(logger(), QStringLiteral("SRV.FIELDS.REM.FIELDS:"));
    std::erase_if(_pdfFieldHandles, [&](const Handle& h) { return h->getDocKey() == docKey; });
    std::erase_if(_pdfSignedHandles, [&](const Handle& h) { return h->getDocKey() == docKey; });
    renumber(_pdfFieldHandles);
    renumber(_pdfSignedHandles);
    fieldsChanged(docKey);
}

void FieldsService::traceSignedField() const {
    for (const Handle& h : _pdfSignedHandles)
        VLOG_FINE(logger(), QStringLiteral("DO.PROCESSING..FIELD:      ") + h->key + QLatin1Char(' ') +
                                QString::number(h->iField));
}

void FieldsService::fieldsChanged(const QString& docKey) {
    MultidocService::instance().refreshOverlays(docKey);
}

}  // namespace velmora::standalone
