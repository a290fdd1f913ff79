// The revisions of a PDF, read by the module of the PDF signature libraries (revision_changes.cpp), which is
// loaded the first time revisions are read.
#include "signatures/pdf/pdf_revisions.h"

#include "core/logging/logger.h"
#include "core/utils/program_modules.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_revisions_library.h"

namespace velmora {

namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("PdfRevisions"));
    return l;
}

}  // namespace

PdfRevisionsLibrary& PdfRevisionsLibrary::module() {
    static ProgramModule signatures("velmora_pdf_signatures", logger(), "PDF.SIGNATURES");
    QString failure;
    auto* loaded = qobject_cast<PdfRevisionsLibrary*>(signatures.object(&failure));
    if (!loaded)
        throw SignatureException(
            QStringLiteral("PDF.SIGNATURES"),
            QStringLiteral("The PDF signature libraries could not be loaded: ") + failure);
    return *loaded;
}

QString PdfLaterChange::toString() const {
    QString where;
    if (number > 0) where = QStringLiteral("object %1 %2 ").arg(number).arg(generation);
    return where + QStringLiteral("in revision %1: ").arg(revision) + what;
}

struct PdfRevisions::Impl {
    QByteArray bytes;
    // Opened on the first call that reads.
    std::unique_ptr<PdfRevisionsLibrary::Revisions> revisions;

    PdfRevisionsLibrary::Revisions& read() {
        if (!revisions) revisions = PdfRevisionsLibrary::module().open(std::move(bytes));
        return *revisions;
    }
};

PdfRevisions::PdfRevisions(QByteArray bytes) : _impl(std::make_unique<Impl>()) {
    _impl->bytes = std::move(bytes);
}

PdfRevisions::~PdfRevisions() = default;

void PdfRevisions::useOwnReaderForTests(bool use) {
    PdfRevisionsLibrary::module().useOwnReaderForTests(use);
}

bool PdfRevisions::needsPassword(const QByteArray& bytes) {
    return PdfRevisionsLibrary::module().needsPassword(bytes);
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
