// The revisions of a PDF read with our own reader and with qpdf (qpdf_revisions.cpp), inside the module of
// the PDF signature libraries; the program reaches them through PdfRevisions.
#pragma once

#include <QByteArray>
#include <memory>
#include <optional>
#include <utility>

#include "helpers/services/signatures/pdf_revisions_library.h"

namespace velmora {

// The revisions of one file.
class QpdfRevisions final : public PdfRevisionsLibrary::Revisions {
public:
    explicit QpdfRevisions(QByteArray bytes);
    ~QpdfRevisions() override;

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
