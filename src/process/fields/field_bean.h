// One signature field of the process interface: its keys, page, kind, state in the signing, mandatory
// mark, signature kind, geometry, signing options, the signature found for a completed field, and
// whether the signer confirmed it.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "model/documents/process/field_properties.h"
#include "process/fields/field_types.h"
#include "process/fields/pdf_field_appearance.h"
#include "signatures/analysis/process/document_signature.h"
#include "signatures/analysis/process/sign_type.h"

namespace velmora::process {

class FieldBean {
public:
    // A PAdES field being placed by the signer (mandatory), with a new id.
    static std::shared_ptr<FieldBean> adding(const QString& docKey, int index, const QString& pageKey);
    // A PAdES field assigned by the case, with a new id.
    static std::shared_ptr<FieldBean> todo(const QString& docKey, int index, FieldMandatory mandatory,
                                           const QString& pageKey);
    // A completed field (a signature found in the document, or a CAdES command field) named by `id`.
    static std::shared_ptr<FieldBean> signed_(const QString& docKey, int index, const QString& pageKey,
                                              const QString& id, SignType signType);

    // "<document key>|<page key>|<id>", the form both interfaces use.
    static QString buildKey(const QString& docKey, const QString& pageKey, const QString& id);
    // The part of the key before its first "|".
    QString getDocKey() const;
    // The key is the field service's selected field to sign or selected completed field.
    bool isSelected() const;
    bool isLastAdded() const;
    void changeState() { state = FieldState::added; }
    // Moves the field to another page of its document: a new page key and a new key (also for the same
    // page).
    void changePage(int page);
    // The signing options of the preset with that key.
    void changePreference(const QString& presetKey);

    // The geometry; attached by the field's creator before any other use (reading it earlier is an
    // error of the caller and raises std::logic_error).
    PdfFieldAppearance& fieldAppearance();
    const PdfFieldAppearance& fieldAppearance() const;
    bool hasFieldAppearance() const { return _fieldAppearance.has_value(); }
    void setFieldAppearance(PdfFieldAppearance appearance) { _fieldAppearance = std::move(appearance); }

    QString docKey;
    QString key;
    QString pageKey;
    int index = 0;
    // The signature's name for a completed field; "" otherwise.
    QString id;
    FieldType type = FieldType::sign;
    FieldState state = FieldState::empty;
    FieldMandatory mandatory = FieldMandatory::empty;
    SignType signType = SignType::pades;
    // The analysed signature of a completed field.
    std::optional<DocumentSignature> signature;
    FieldProperties fieldSettings;
    int cadesLevel = -1;
    // Set by the field view while a pointer press on the field lasts.
    bool pressed = false;
    // The signer has confirmed this to-do field.
    bool confirmed = false;

private:
    static std::shared_ptr<FieldBean> make(const QString& docKey, int index, const QString& pageKey,
                                           const QString& id, FieldState state, FieldMandatory mandatory,
                                           SignType signType);

    std::optional<PdfFieldAppearance> _fieldAppearance;
};

}  // namespace velmora::process
