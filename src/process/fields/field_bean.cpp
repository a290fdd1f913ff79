// The process field.
#include "process/fields/field_bean.h"

#include <QUuid>
#include <stdexcept>

#include "core/storage/file_extension.h"
#include "model/signer/process/signer_bean.h"
#include "process/documents/pdf_page_bean.h"
#include "process/fields/field_service.h"

namespace velmora::process {
namespace {

// Builds the fields of process documents and keeps their keys in step with the page they lie on.
// The three factories differ in state, mandatory flag, id and sign type, and share make, which
// derives the key and fetches the settings for the sign type from SignerBean. Selection is not
// stored in the field: it is asked of FieldService by key, so a changed key counts as another
// field there.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

std::shared_ptr<FieldBean> FieldBean::make(const QString& docKey, int index, const QString& pageKey,
                                           const QString& id, FieldState state, FieldMandatory mandatory,
                                           SignType signType) {
    auto field = std::make_shared<FieldBean>();
    field->docKey = docKey;
    field->key = buildKey(docKey, pageKey, id);
    field->pageKey = pageKey;
    field->index = index;
    field->state = state;
    field->mandatory = mandatory;
    field->signType = signType;
    field->fieldSettings = SignerBean::instance().fieldInstance(signType);
    return field;
}

std::shared_ptr<FieldBean> FieldBean::adding(const QString& docKey, int index, const QString& pageKey) {
    return make(docKey, index, pageKey, newId(), FieldState::adding, FieldMandatory::mandatory,
                SignType::pades);
}

std::shared_ptr<FieldBean> FieldBean::todo(const QString& docKey, int index, FieldMandatory mandatory,
                                           const QString& pageKey) {
    return make(docKey, index, pageKey, newId(), FieldState::todo, mandatory, SignType::pades);
}

std::shared_ptr<FieldBean> FieldBean::signed_(const QString& docKey, int index, const QString& pageKey,
                                              const QString& id, SignType signType) {
    auto field = make(docKey, index, pageKey, id, FieldState::completed, FieldMandatory::empty, signType);
    // make uses the id only to build the key, so it is stored here; the other two factories leave
    // this member unset.
    field->id = id;
    return field;
}

QString FieldBean::buildKey(const QString& docKey, const QString& pageKey, const QString& id) {
    return buildFieldKey(docKey, pageKey, id);
}

QString FieldBean::getDocKey() const {
    return docKeyOfFieldKey(key);
}

bool FieldBean::isSelected() const {
    return FieldService::instance().isFieldSelected(key);
}

bool FieldBean::isLastAdded() const {
    return FieldService::instance().isFieldLastAdded(key);
}

// "1-a.pdf-2" moved to page 5 becomes "1-a.pdf-5". The page key must change first, as the field
// key is built from it, and getDocKey still reads the old key. The fresh id gives a new key even
// for the same page, so a key held elsewhere must be read again.
void FieldBean::changePage(int page) {
    pageKey = PdfPageBean::changeKey(pageKey, page);
    key = buildKey(getDocKey(), pageKey, newId());
}

void FieldBean::changePreference(const QString& presetKey) {
    fieldSettings = SignerBean::instance().fieldChange(presetKey);
}

// Throws until an appearance has been set, so call it only on an attached field.
PdfFieldAppearance& FieldBean::fieldAppearance() {
    if (!_fieldAppearance) throw std::logic_error("A field's geometry was read before it was attached");
    return *_fieldAppearance;
}

const PdfFieldAppearance& FieldBean::fieldAppearance() const {
    return const_cast<FieldBean*>(this)->fieldAppearance();
}

}  // namespace velmora::process
