// The revisions of a PDF and the judging of what the revisions after a signed one changed (the rules are
// in pdf_revisions.h), read with our own reader and with qpdf, inside the module of the PDF
// signature libraries; the program reaches them through PdfRevisions.
#pragma once

#include <QByteArray>
#include <memory>
#include <optional>
#include <utility>

#include "signatures/pdf/pdf_revisions_library.h"

namespace velmora {

// The revisions of one file.
class RevisionChanges final : public PdfRevisionsLibrary::Revisions {
public:
    explicit RevisionChanges(QByteArray bytes);
    ~RevisionChanges() override;

    std::optional<std::pair<qint64, qint64>> contentsSpan(const PdfDictionaryLocation& location) override;
    std::optional<PdfLaterChange> firstChangeAfter(
        qint64 signedLength, const std::optional<PdfDictionaryLocation>& signature) override;
    int rebuiltSignedFieldCount() override;
    QByteArray withRebuiltTable() override;

    static void useOwnReaderForTests(bool use);
    static bool needsPassword(const QByteArray& bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace velmora
