// The revisions of a PDF and the judging of what the revisions after a signed one changed (the rules are
// in pdf_revisions.h), read with our own reader and with qpdf; the program reaches them through
// PdfRevisions.
#pragma once

#include <QByteArray>
#include <memory>
#include <optional>
#include <utility>

#include "signatures/pdf/pdf_revisions.h"

namespace velmora {

// The revisions of one file.
class RevisionChanges final {
public:
    explicit RevisionChanges(QByteArray bytes);
    ~RevisionChanges();
    RevisionChanges(const RevisionChanges&) = delete;
    RevisionChanges& operator=(const RevisionChanges&) = delete;

    std::optional<std::pair<qint64, qint64>> contentsSpan(const PdfDictionaryLocation& location);
    std::optional<PdfLaterChange> firstChangeAfter(qint64 signedLength,
                                                   const std::optional<PdfDictionaryLocation>& signature);
    int rebuiltSignedFieldCount();
    QByteArray withRebuiltTable();

    static void useOwnReaderForTests(bool use);
    static bool needsPassword(const QByteArray& bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace velmora
