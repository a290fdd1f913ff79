// The process field service.
#include "process/fields/field_service.h"

#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>

#include "core/logging/trace_event.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_view_factory.h"
#include "process/fields/log_numbers.h"

namespace velmora::process {
namespace {

// Keeps the fields still to sign and the completed ones, remembers the selection by key, and
// derives from the lists the counts and subsets that the signing run and the completion need. A
// new PAdES field is created outside the lists by addingPdfField, waits as addingField for a tap,
// and enters fieldsToSign only when placeAtTap has found a page and a valid position for it. One
// test, confirmed or placed, decides both which fields are signed and which are dropped
// afterwards, so those two steps must keep using the same one. Fields are shared pointers, so a
// change made through one list or session entry is seen by the other holders.
const Logger& logger() {
    static const Logger l(QStringLiteral("FieldService   "));
    return l;
}

// Dereferences each entry without a check, so the lists must never hold a null field.
template <typename Predicate>
int countOf(const QList<FieldService::Field>& fields, Predicate predicate) {
    return static_cast<int>(
        std::count_if(fields.begin(), fields.end(), [&](const auto& f) { return predicate(*f); }));
}

// A to-do field needs the signer's confirmation, while a placed one counts at once. The confirmed
// mark has no effect here in any other state.
bool isConfirmedOrPlaced(const FieldBean& f) {
    return f.state == FieldState::added || (f.state == FieldState::todo && f.confirmed);
}

}  // namespace

FieldService& FieldService::instance() {
    static FieldService* service = new FieldService;  // kept until the program ends
    return *service;
}

// Empties the one instance in place instead of replacing it, so references obtained from
// instance() earlier remain valid.
void FieldService::resetForTests() {
    FieldService& s = instance();
    s.fieldsToSign.clear();
    s.fieldsCompleted.clear();
    s.addingDone();
    s.addingInProgress = false;
    s.signerFieldKeys.clear();
    s._pdfPageKeys.clear();
    s.selectedToSignKey.clear();
    s.keyboardFocus = FieldKeyboardFocus();
    s.selectedCompletedKey.clear();
    s.lastAddedKey.clear();
}

FieldService::Field FieldService::getFieldAdded(const QString& key) const {
    for (const Field& f : fieldsToSign)
        if (f->key == key) return f;
    return nullptr;
}

FieldService::Field FieldService::getFieldCompleted(const QString& key) const {
    for (const Field& f : fieldsCompleted)
        if (f->key == key) return f;
    return nullptr;
}

FieldService::Field FieldService::getFieldAddedByIndex(int i) const {
    return i >= 0 && i < fieldsToSign.size() ? fieldsToSign[i] : nullptr;
}

FieldService::Field FieldService::getFieldCompletedByIndex(int i) const {
    return i >= 0 && i < fieldsCompleted.size() ? fieldsCompleted[i] : nullptr;
}

// The selection is a key, not a pointer: once the field has left fieldsToSign or its key has
// changed, the lookup gives null.
FieldService::Field FieldService::getFieldAddingSelected() const {
    return selectedToSignKey.isEmpty() ? nullptr : getFieldAdded(selectedToSignKey);
}

// The argument is a zero-based position while a field's index starts at 1, so passing a field's
// own index gives the one after it as long as the numbering follows the list. With three fields, 3
// is past the end and leads back to the first.
FieldService::Field FieldService::nextFieldAdded(int index) const {
    if (fieldsToSign.isEmpty()) return nullptr;
    if (index >= 0 && index < fieldsToSign.size()) return fieldsToSign[index];
    return fieldsToSign.first();
}

QList<FieldService::Field> FieldService::getField(const QString& pageKey) const {
    QList<Field> fields;
    for (const QList<Field>* list : {&fieldsCompleted, &fieldsToSign})
        for (const Field& f : *list)
            if (f->pageKey == pageKey) fields << f;
    return fields;
}

// At most one of the two selection keys is set after this call, and the last-added mark is gone,
// so a field just placed loses that mark as soon as something is selected.
void FieldService::selectField(const FieldBean& field) {
    if (field.state == FieldState::completed) {
        selectedCompletedKey = field.key;
        selectedToSignKey.clear();
    } else {
        selectedToSignKey = field.key;
        selectedCompletedKey.clear();
    }
    lastAddedKey.clear();
}

// The new field is marked as last added but not selected: getFieldAddingSelected gives null until
// selectField is called.
void FieldService::selectLastAdded(const FieldBean& field) {
    selectedToSignKey.clear();
    lastAddedKey = field.key;
}

void FieldService::addPdfPageBean(const PdfPageBean& bean) {
    // try_emplace leaves a bean already stored under this key untouched, so adding a page twice
    // does not overwrite the first one.
    _pdfPageKeys.try_emplace(bean.key(), bean);
}

PdfPageBean* FieldService::getPdfPageBean(const QString& pageKey) {
    const auto it = _pdfPageKeys.find(pageKey);
    // Points at the bean stored in the map, so callers change the stored one; clearing the map
    // ends the pointer's validity.
    return it == _pdfPageKeys.end() ? nullptr : &it->second;
}

int FieldService::numSigningFieldsPades() const {
    return countOf(fieldsToSign, [](const FieldBean& f) { return f.signType == SignType::pades; });
}

int FieldService::numSigningFieldsCades() const {
    // The result starts at 1 even when the list has no CAdES field, and command fields
    // (SignType::cmd) are not counted.
    return countOf(fieldsToSign, [](const FieldBean& f) { return f.signType == SignType::cades; }) + 1;
}

int FieldService::numSigningTimestampPades() const {
    return countOf(fieldsToSign,
                   [](const FieldBean& f) { return f.signType == SignType::pades && f.fieldSettings.tsp; });
}

int FieldService::numSigningTimestampCades() const {
    return countOf(fieldsToSign,
                   [](const FieldBean& f) { return f.signType == SignType::cades && f.fieldSettings.tsp; });
}

bool FieldService::isSigningCadesP7mFile() const {
    return countOf(fieldsToSign, [](const FieldBean& f) {
               return f.signType == SignType::cades && f.fieldSettings.cadesType != CadesTypeList::none;
           }) > 0;
}

int FieldService::numToConfirm() const {
    return countOf(fieldsToSign, [](const FieldBean& f) {
        return f.state == FieldState::todo && f.mandatory == FieldMandatory::mandatory && !f.confirmed;
    });
}

int FieldService::numToSign() const {
    // Wider than fieldsTheRunSigns: neither the field type nor the signature kind is looked at, so
    // the two numbers can differ.
    return countOf(fieldsToSign,
                   [](const FieldBean& f) { return f.confirmed || f.state == FieldState::added; });
}

int FieldService::numDocSigning() const {
    // Only documents the completion run signs count: a document that carries a CAdES command field or
    // fields nobody confirmed gets no signature, no put and no save.
    QSet<QString> documents;
    // The set keeps one entry per document: three signed fields spread over two documents give 2.
    for (const Field& f : fieldsTheRunSigns()) documents.insert(f->docKey);
    return static_cast<int>(documents.size());
}

QList<FieldService::Field> FieldService::fieldsTheRunSigns() const {
    QList<Field> fields;
    for (const Field& f : fieldsToSign)
        if (isConfirmedOrPlaced(*f) && f->type == FieldType::sign && f->signType == SignType::pades)
            fields << f;
    return fields;
}

bool FieldService::isDocFieldByType(const QString& docKey, FieldType type) const {
    return countOf(fieldsToSign, [&](const FieldBean& f) {
               // FieldType::empty works as a wildcard here and matches a field of whatever type in
               // the document.
               return f.docKey == docKey && (type == FieldType::empty || f.type == type);
           }) > 0;
}

bool FieldService::isDocSigned(const QString& docKey, const QString& serial) const {
    return countOf(fieldsCompleted, [&](const FieldBean& f) {
               if (f.docKey != docKey) return false;
               // An empty serial asks whether the document has any completed field at all, even
               // one without an analysed signature. With a serial given, a field with no signature
               // or no serial in its certificate does not match.
               if (serial.isEmpty()) return true;
               return f.signature && f.signature->getCert().subjectSerialNumber == serial;
           }) > 0;
}

QList<FieldService::Field> FieldService::getConfirmedField() const {
    QList<Field> fields;
    for (const Field& f : fieldsToSign)
        if (isConfirmedOrPlaced(*f)) fields << f;
    return fields;
}

QList<FieldService::Field> FieldService::getConfirmedFieldByDoc(const QString& docKey) const {
    QList<Field> fields;
    for (const Field& f : fieldsToSign)
        if (f->docKey == docKey && isConfirmedOrPlaced(*f)) fields << f;
    return fields;
}

int FieldService::analyzeFieldToComplete() {
    SignerSession& session = SignerBean::instance().session;
    // The session lists are filled by appending, so without this reset a second call would list
    // the same fields twice.
    session.resetFieldsToComplete();
    for (const Field& f : fieldsToSign) {
        const bool mandatory = f->mandatory == FieldMandatory::mandatory;
        VLOG_FINE(logger(), QStringLiteral("BLC.SGN.COMPLETE.DO.ANALYZE.FIELD %1|%2|%3|false|%4")
                                .arg(f->index)
                                .arg(mandatory ? "true" : "false")
                                .arg(f->state == FieldState::completed ? "true" : "false")
                                .arg(f->confirmed ? "true" : "false"));
        if (!mandatory) continue;
        // A field the signer placed is confirmed by placing it: it cannot be confirmed otherwise, and
        // it must not hold the completion back.
        if (f->confirmed || f->state == FieldState::added)
            session.mandatoryConfirmed << f;
        else
            session.mandatoryOpen << f;
    }
    // Only the confirmed count is returned; the open fields are read from the session. With one
    // mandatory field placed, one confirmed and one open, the result is 2 and mandatoryOpen holds
    // one.
    return static_cast<int>(session.mandatoryConfirmed.size());
}

void FieldService::removeFieldsJustSignedByDoc(const QString& docKey) {
    // Unconfirmed fields and those that are not PAdES stay in the list, as do the fields of other
    // documents.
    fieldsToSign.removeIf([&](const Field& f) {
        return f->docKey == docKey && f->signType == SignType::pades && isConfirmedOrPlaced(*f);
    });
    // Closes the gaps over the whole list, not per document: if the field numbered 2 of 3 goes,
    // the last one becomes 2.
    int index = 0;
    for (const Field& f : fieldsToSign) f->index = ++index;
    // The selected field may be among those removed, so its key is not kept.
    selectedToSignKey.clear();
}

FieldService::Field FieldService::addingPdfField() {
    try {
        StackService& stack = StackService::instance();
        VelmoraDocument* document = stack.selectByKey(stack.selectedKey);
        if (!document) return nullptr;
        const QString pageKey =
            PdfPageBean::buildKey(document->index, document->fileName, document->pageSelected);
        // The index assumes a place at the end of the list, which the field does not join yet;
        // counts and lookups over fieldsToSign do not see it until the tap.
        Field field = FieldBean::adding(document->key, static_cast<int>(fieldsToSign.size()) + 1, pageKey);
        // Starts at negative coordinates, outside the page, until a tap gives it a real position.
        field->setFieldAppearance(PdfFieldAppearance::adding(document->pageSelected, -400, -400));
        FieldViewFactory* views = FieldViewFactory::installed();
        // Built before addingField is set: if the view's creation throws, the previous placement
        // state is left as it was.
        addingPage = views ? views->createFieldView(field, nullptr) : nullptr;
        addingField = field;
        addingInProgress = true;
        return field;
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("ADDING.PDF.FIELD.ERROR ") + QString::fromUtf8(e.what()));
        return nullptr;
    }
}

void FieldService::addedPdfField(double x, double y) {
    StackService& stack = StackService::instance();
    VelmoraDocument* document = stack.selectByKey(stack.selectedKey);
    if (!document || !addingField || !document->vistraHandle || !document->vistraHandle->controller) return;
    PdfViewerController* controller = document->vistraHandle->controller.get();
    const int page = document->pageSelected;
    // The step may run later than the tap, so the field, the document key and the page are
    // captured now; the selected page or addingField may have changed by then.
    controller->runWhenLoaded(
        [this, field = addingField, docKey = document->key, controller, page, x,
         y](const PdfDocumentInfo& info) { placeAtTap(field, docKey, *controller, info, page, x, y); });
}

void FieldService::placeAtTap(const Field& field, const QString& docKey, PdfViewerController& controller,
                              const PdfDocumentInfo& info, int page, double x, double y) {
    // A step that waited for the document finds the placement over or another field being placed.
    if (field != addingField) return;
    TraceEvent trace(QStringLiteral("RICALCOLO.CONFIRM "));
    trace.append(QStringLiteral("INDEX:") + QString::number(field->index) + QStringLiteral(" P:") +
                 QString::number(page) + QStringLiteral(" dx:") + roundedUp(x) + QStringLiteral(" dy:") +
                 roundedUp(y));
    const double z = controller.zoom();
    const QRectF visible = controller.visibleRect();
    // From view pixels to the coordinates of the page layout: at zoom 2, a tap at (300, 200) with
    // the visible area starting at (0, 850) is the point (150, 950).
    const QPointF point(x / z + visible.left(), y / z + visible.top());
    int target = 0;
    // More than one page can be in view, so the tap may fall on a neighbour; the selected page is
    // tried first. The range check keeps the page before the first and the one after the last out.
    for (const int candidate : {page, page - 1, page + 1}) {
        if (candidate < 1 || candidate > info.pageCount()) continue;
        if (controller.pageRect(candidate).contains(point)) {
            target = candidate;
            break;
        }
    }
    if (target == 0) {
        // addingField is left set, so the next tap can try again with the same field.
        addingInProgress = true;
        trace.append("|NOOP: OUT.PAGE");
        trace.traceCall(logger());
        return;
    }
    const PdfPageInfo& shown = *info.page(target);
    const double W = shown.size.width();
    const double H = shown.size.height();
    const QRectF R = controller.pageRect(target);
    // OX is the page's left edge seen from the visible area, OY how far the visible area starts
    // below the page's top, hence the opposite signs below. With the page at (20, 842) and W =
    // 600, the tap at (150, 950) in the layout has OX = 20 and OY = 8, which gives px = 130 and py
    // = 108.
    const double OX = (R.right() - W) - visible.left();
    const double OY = visible.top() - R.top();
    const double px = x / z - OX;
    const double py = y / z + OY;
    trace.append(QStringLiteral(" W:") + QString::number(W) + QStringLiteral(" H:") + QString::number(H) +
                 QStringLiteral("  OX:") + QString::number(OX) + QStringLiteral("  OY:") +
                 QString::number(OY));
    // This replaces the field's key, so it has to come before selectLastAdded stores that key.
    field->changePage(target);
    // 225 x 50 as seen on the screen, its top-left corner at the tap, in unrotated page units.
    const PageRotation rotation = pageRotationOf(shown.rotation);
    double left = px, top = py, right = px + 225, bottom = py + 50;
    switch (rotation) {
        case PageRotation::none:
            break;
        case PageRotation::rotate90:
            // The sides swap, so the box is 50 wide and 225 high in page units. With W = 600, px =
            // 130 and py = 108 it runs from (108, 245) to (158, 470).
            left = py, top = W - px - 225, right = py + 50, bottom = W - px;
            break;
        case PageRotation::rotate180:
            left = W - px - 225, top = H - py - 50, right = W - px, bottom = H - py;
            break;
        case PageRotation::rotate270:
            left = H - py - 50, top = px, right = H - py, bottom = px + 225;
            break;
    }
    trace.append(QStringLiteral("  X:") + roundedUp(left) + QStringLiteral(" Y:") + roundedUp(top) +
                 QStringLiteral(" R:") + roundedUp(right) + QStringLiteral(" B:") + roundedUp(bottom));
    PdfFieldAppearance& appearance = field->fieldAppearance();
    // The height is passed before the width, both as seen on the screen, followed by the zoom and
    // the box in unrotated units.
    appearance.added(target, rotation, H, W, z, left, top, right, bottom);
    if (!appearance.isValidPosition()) {
        addingInProgress = true;
        trace.append("|NOOP: COORD ERROR");
        trace.traceCall(logger());
        return;
    }
    // From here on the field counts as placed, so it needs no further confirmation to be signed.
    field->changeState();
    addingDone();
    SigningConfCommand::instance().fieldKindAdding.clear();
    // Before the document's CAdES fields and command fields, which stay last.
    const auto cades = std::find_if(fieldsToSign.begin(), fieldsToSign.end(), [&](const Field& f) {
        return f->docKey == docKey && (f->signType == SignType::cades || f->signType == SignType::cmd);
    });
    fieldsToSign.insert(cades, field);
    selectLastAdded(*field);
    trace.traceCall(logger());
    // Comes after the list and the last-added key are updated, so that the redraw finds the field
    // in its final state.
    controller.refreshOverlays();
}

FieldService::Field FieldService::addedFieldCADESCommand(const QString& docKey) {
    VelmoraDocument* document = StackService::instance().selectByKey(docKey);
    if (!document) return nullptr;
    const QString pageKey =
        PdfPageBean::buildKey(document->index, document->fileName, document->pageSelected);
    Field field = FieldBean::signed_(docKey, static_cast<int>(fieldsToSign.size()) + 1, pageKey,
                                     QUuid::createUuid().toString(QUuid::WithoutBraces), SignType::cmd);
    // One above the completed fields of this document: two of them give level 3, none gives 1.
    field->cadesLevel = 1 + countOf(fieldsCompleted, [&](const FieldBean& f) { return f.docKey == docKey; });
    // An appearance has to be attached first, because fieldAppearance() raises std::logic_error on
    // a field without one.
    field->setFieldAppearance(PdfFieldAppearance());
    field->fieldAppearance().moveAdding(1, 2);
    fieldsToSign << field;
    selectField(*field);
    return field;
}

QList<SignerFieldKey> FieldService::rebuildSignerFieldsKeys() {
    // Built anew from fieldsCompleted on each call, so signers whose fields are gone drop out.
    signerFieldKeys.clear();
    for (const Field& f : fieldsCompleted) {
        if (!f->signature) continue;
        const std::optional<QString> serial = f->signature->getCert().subjectSerialNumber;
        // A certificate without a serial number cannot be told apart from others by this key, so
        // its signer is not listed.
        if (!serial) continue;
        const bool known = std::any_of(signerFieldKeys.begin(), signerFieldKeys.end(),
                                       [&](const SignerFieldKey& k) { return k.serialNumber == *serial; });
        // The first field with a given serial supplies the name; later signatures with the same
        // serial add nothing, and the order of first appearance is kept.
        if (!known) signerFieldKeys << SignerFieldKey{*serial, f->signature->getSignerName()};
    }
    return signerFieldKeys;
}

}  // namespace velmora::process
