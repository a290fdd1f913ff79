// Every signature field of the standalone workspace in two ordered lists (fields to sign; found
// signatures and level boxes), the pages the viewers have shown, and the current selection; the counts the
// panels and the signing run need; new fields with their size and a free place on the visible part of the
// page; removals with renumbering.
#pragma once

#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "standalone/documents/pdffield_handle.h"

namespace velmora::standalone {

class FieldsService {
public:
    using Handle = std::shared_ptr<PdfFieldHandle>;

    static FieldsService& instance();
    // Test seam: back to the state of creation (lists, pages and selection empty).
    static void resetForTests();

    // New empty lists and pages; the selection keys stay.
    void reset();
    void resetPdfSignedHandles();

    // Stores the page unless its key is present.
    void addPdfPageHandle(const PdfPageHandle& handle);
    // The stored page, or null.
    PdfPageHandle* getPdfPageHandle(const QString& pageKey);

    // Fields to sign of kind pades or cades.
    int numSigningFields() const;
    int numSigningFieldsPades() const;
    int numSigningFieldsCades() const;
    int numSigningTimestampPades() const;
    int numSigningTimestampCades() const;
    // Found signatures, level boxes not counted.
    int numSignedFields() const;
    int numSignedDocLevel(const QString& docKey, int level) const;
    // Distinct documents among the fields to sign.
    int numDocSigning() const;

    // The found list has an entry of the document (level boxes count).
    bool isDocSigned(const QString& docKey) const;
    bool isDocToSign(const QString& docKey) const;
    bool isDocSigningByType(MySignType kind, const QString& docKey) const;
    // A CAdES field to sign carries an envelope list other than none (a request made for a .p7m file).
    bool isSigningCadesP7mFile() const;

    Handle getFieldSigningSelected() const;
    Handle getFieldSignedSelected() const;
    // Looked for among the found entries first (the last match wins), then among the fields to sign.
    Handle getHandleByKey(const QString& key) const;
    // The entry at `index` of the found list for signed_, else of the list to sign; null out of range.
    Handle getHandle(MySignState state, int index) const;
    // The fields to sign and then the found entries on that page, each in list order.
    QList<Handle> getFielsByPageHandle(const QString& pageKey) const;
    QList<Handle> getPdfFieldByDoc(const QString& docKey) const;
    // The document's found signatures (level boxes excluded) at that level; all of them for -1.
    QList<Handle> getSignedByDoc(const QString& docKey, int level) const;
    // The list position of the document's first field to sign of kind cades, -1 when none.
    int firstTypeByType(const QString& docKey) const;
    // 1 plus the number of found entries of the document.
    int getNumComandFieldByDoc(const QString& docKey) const;

    void selectField(const PdfFieldHandle& handle);
    void unselectField();
    void selectLastAdded(const PdfFieldHandle& handle);
    bool isFieldSelected(MySignState state, const QString& key) const;
    bool isFieldLastAdded(const QString& key) const;

    // New fields on the selected document; null when there is none or it already has a request of
    // that kind (CAdES, XAdES). A PAdES field gets its place once the document's viewer has loaded;
    // without a viewer handle the call fails.
    Handle addSignPadesHandle();
    Handle addSignCadesHandle();
    Handle addSignXadesHandle();
    // The next level box of the document (which becomes the selected document); null without it.
    Handle addCaDESCommandHandle(const QString& docKey, int levels, const QString& levelName);

    void removeFieldByKey(const QString& key);
    // Drops every field to sign in state added, but those of the documents `kept` names (by key).
    void removeToSignFields(const QSet<QString>& kept = {});
    void removeFieldsByDoc(const QString& docKey);

    void traceSignedField() const;
    // Appends a found signature (the analysis results are turned into handles by the document service).
    void appendSigned(Handle handle) { _pdfSignedHandles.push_back(std::move(handle)); }

    const std::vector<Handle>& pdfFieldHandles() const { return _pdfFieldHandles; }
    const std::vector<Handle>& pdfSignedHandles() const { return _pdfSignedHandles; }

    // The place of a new field of W x H on a page of Wp x Hp seen through the visible rectangle V
    // (document units), where B is the document-space bottom of the page less one unit, avoiding the
    // fields already on the page; top-left corner in page units, kept on the page.
    static QPointF placeNewField(double Wp, double Hp, double W, double H, const QRectF& V, double B,
                                 const QList<Handle>& samePage);

    std::optional<QString> selectedKey;
    std::optional<QString> selectedSignedKey;
    std::optional<QString> lastAddedKey;

private:
    FieldsService() = default;
    // The fields of a document changed: its viewer lays its field controls out again.
    static void fieldsChanged(const QString& docKey);
    void renumber(std::vector<Handle>& list);

    std::vector<Handle> _pdfFieldHandles;
    std::vector<Handle> _pdfSignedHandles;
    QMap<QString, PdfPageHandle> _pdfPageHandles;
};

}  // namespace velmora::standalone
