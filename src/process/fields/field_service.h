// The process interface's signature fields: those still to sign (placed by the signer, assigned by the
// case, and one CAdES command field per .p7m level), those already signed, the page beans of rendered
// pages, the selection, and the signers of the completed signatures. It places a new field where the
// signer taps, counts and selects fields for the command bar, the lists and the completion, hands the
// confirmed fields to the completion and removes them once signed.
#pragma once

#include <QList>
#include <QString>
#include <map>
#include <memory>

#include "core/pdf/pdf_viewer_controller.h"
#include "process/documents/pdf_page_bean.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_keyboard_focus.h"

class QWidget;

namespace velmora::process {

struct SignerFieldKey {
    // The subject serial number of the signer's certificate, as the certificate-status answer gives it.
    QString serialNumber;
    QString signerName;
};

class FieldService {
public:
    using Field = std::shared_ptr<FieldBean>;

    static FieldService& instance();
    // Test seam: back to the state of creation.
    static void resetForTests();

    // Lookups: null, an empty list or false when nothing matches.
    Field getFieldAdded(const QString& key) const;
    Field getFieldCompleted(const QString& key) const;
    // The field at the 0-based position.
    Field getFieldAddedByIndex(int i) const;
    Field getFieldCompletedByIndex(int i) const;
    Field getFieldAddingSelected() const;
    // The field after the one numbered `index` (the first for a negative index; the end wraps round).
    Field nextFieldAdded(int index) const;
    // The fields of a page, the completed ones first, each list in order: a view made later lies above,
    // so no signed field's view ever covers a field still to sign.
    QList<Field> getField(const QString& pageKey) const;
    // A completed field becomes the selected completed field, any other the selected field to sign.
    void selectField(const FieldBean& field);
    void selectLastAdded(const FieldBean& field);
    bool isFieldSelected(const QString& key) const {
        return key == selectedCompletedKey || key == selectedToSignKey;
    }
    bool isFieldLastAdded(const QString& key) const { return key == lastAddedKey; }

    // Registers the bean unless its page key is already present (the first bean stays).
    void addPdfPageBean(const PdfPageBean& bean);
    PdfPageBean* getPdfPageBean(const QString& pageKey);

    // Counters over the fields to sign.
    int numSigningFieldsPades() const;
    // The CAdES fields plus one.
    int numSigningFieldsCades() const;
    int numSigningTimestampPades() const;
    int numSigningTimestampCades() const;
    bool isSigningCadesP7mFile() const;
    // Mandatory to-do fields not confirmed.
    int numToConfirm() const;
    // Fields confirmed or placed.
    int numToSign() const;
    // Documents holding a field that the completion run signs.
    int numDocSigning() const;
    // Some field of the document has that type (`empty` accepts any).
    bool isDocFieldByType(const QString& docKey, FieldType type) const;
    // Over the completed fields: the document has one (serial ""), or one signed by that subject serial.
    bool isDocSigned(const QString& docKey, const QString& serial) const;

    // Fields to sign that are placed, or to-do and confirmed, in order.
    QList<Field> getConfirmedField() const;
    QList<Field> getConfirmedFieldByDoc(const QString& docKey) const;
    // The fields a completion run signs: confirmed or placed PAdES signature fields, in order.
    QList<Field> fieldsTheRunSigns() const;
    // Fills the session's lists of confirmed (placed ones included) and open mandatory fields; the number
    // confirmed.
    int analyzeFieldToComplete();
    // Removes the document's PAdES fields just signed (placed, or to-do and confirmed); the others are
    // numbered 1..n again.
    void removeFieldsJustSignedByDoc(const QString& docKey);
    void resetPdfCompletedFields() { fieldsCompleted.clear(); }

    // Starts placing a PAdES field on the current page of the selected document; null when there is no
    // selected document or the start fails.
    Field addingPdfField();
    // Places the field being placed at the tap (view pixels), once the viewer has its document. A tap
    // outside the current, previous and next page, or a field that never entered the view, is refused
    // and the placement goes on.
    void addedPdfField(double x, double y);
    void addingDone() {
        addingPage = nullptr;
        addingField.reset();
    }
    void addingProgress() { addingInProgress = false; }

    // A completed CAdES command field for a .p7m document, selected; null when the document is not in
    // the stack.
    Field addedFieldCADESCommand(const QString& docKey);

    // One entry per subject serial number of the completed fields' signers, in order.
    QList<SignerFieldKey> rebuildSignerFieldsKeys();

    QList<Field> fieldsToSign;
    QList<Field> fieldsCompleted;
    // The view of the field being placed (made by the installed field view factory; the placement layer
    // shows and owns it) and the field itself.
    QWidget* addingPage = nullptr;
    Field addingField;
    bool addingInProgress = false;
    QList<SignerFieldKey> signerFieldKeys;
    QString selectedToSignKey;
    QString selectedCompletedKey;
    QString lastAddedKey;
    // The field to sign the keyboard is on.
    FieldKeyboardFocus keyboardFocus;

private:
    FieldService() = default;
    // Places the field on the page under the tap (current page `page` or its neighbours); the viewer has
    // its document.
    void placeAtTap(const Field& field, const QString& docKey, PdfViewerController& controller,
                    const PdfDocumentInfo& info, int page, double x, double y);

    std::map<QString, PdfPageBean> _pdfPageKeys;
};

}  // namespace velmora::process
