// The revisions of a PDF, read when first asked for by RevisionChanges (revision_changes.cpp).
#include "signatures/pdf/pdf_revisions.h"

#include "signatures/pdf/revision_changes.h"

namespace velmora {

QString PdfLaterChange::toString() const {
    QString where;
    if (number > 0) where = QStringLiteral("object %1 %2 ").arg(number).arg(generation);
    return where + QStringLiteral("in revision %1: ").arg(revision) + what;
}

struct PdfRevisions::Impl {
    QByteArray bytes;
    // Opened on the first call that reads.
    std::unique_ptr<RevisionChanges> revisions;

    RevisionChanges& read() {
        if (!revisions) revisions = std::make_unique<RevisionChanges>(std::move(bytes));
        return *revisions;
    }
};

PdfRevisions::PdfRevisions(QByteArray bytes) : _impl(std::make_unique<Impl>()) {
    _impl->bytes = std::move(bytes);
}

PdfRevisions::~PdfRevisions() = default;

void PdfRevisions::useOwnReaderForTests(bool use) {
    RevisionChanges::useOwnReaderForTests(use);
}

bool PdfRevisions::needsPassword(const QByteArray& bytes) {
    return RevisionChanges::needsPassword(bytes);
}

int PdfRevisions::byteRangeCount(const QByteArray& bytes) {
    int count = 0;
    for (qsizetype at = bytes.indexOf("/ByteRange"); at >= 0; at = bytes.indexOf("/ByteRange", at + 10))
        ++count;
    return count;
}

std::optional<std::pair<qint64, qint64>> PdfRevisions::contentsSpan(const PdfDictionaryLocation& location) {
    return _impl->read().contentsSpan(location);
}

std::optional<PdfLaterChange> PdfRevisions::firstChangeAfter(
    qint64 signedLength, const std::optional<PdfDictionaryLocation>& signature) {
    return _impl->read().firstChangeAfter(signedLength, signature);
}

int PdfRevisions::rebuiltSignedFieldCount() {
    return _impl->read().rebuiltSignedFieldCount();
}

QByteArray PdfRevisions::withRebuiltTable() {
    return _impl->read().withRebuiltTable();
}

}  // namespace velmora
