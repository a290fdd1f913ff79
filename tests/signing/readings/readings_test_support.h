// What the readings tests ask of the writer and of the analysis: the writer's check and signature with an
// appearance that draws nothing (so that a signed file must draw exactly as its input did), each signature's
// integrity as the analysis reads it with either reader of the revisions (and through both interfaces), and
// where a file's first signature ends.
#pragma once

#include <QRegularExpression>
#include <optional>
#include <vector>

#include "signatures/cms/signature_exception.h"
#include "signatures/embedding/pades_update_check.h"
#include "signatures/pdf/pdf_revisions.h"
#include "signatures/pdf/pdf_signature_writer.h"
#include "signing/analysis/analysis_test_support.h"
#include "support/pades_integrity.h"
#include "support/signing_test_support.h"

namespace velmora::test {

// A field on page 1 whose appearance image is empty: the writer's widget draws nothing.
inline PAdESField fieldDrawingNothing() {
    return PAdESField(1, PageRotation::none, QStringLiteral("Signature1"), QByteArray(), 100, 200, 150, 45);
}

inline PdfSignatureRequest requestDrawingNothing() {
    const PAdESField field = fieldDrawingNothing();
    PdfSignatureRequest request;
    request.pageIndex = field.page - 1;
    request.fieldName = field.name;
    request.x = field.x;
    request.y = field.y;
    request.w = field.w;
    request.h = field.h;
    request.signedName = QStringLiteral("Mario Rossi");
    request.signingTime = QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);
    return request;
}

// What the writer does with a file: refuses it at its check, fails after the check let it through (the check
// is there so that this never happens), or signs it.
struct WriterOutcome {
    std::optional<PAdESRefusal> refusal;
    QString failure;
    QByteArray output;
};

inline WriterOutcome signDrawingNothing(const QByteArray& input, const TestSigner& signer) {
    WriterOutcome outcome;
    outcome.refusal = PAdESUpdateCheck::refusal(input, {fieldDrawingNothing()});
    if (outcome.refusal) return outcome;
    try {
        PreparedPdfSignature prepared = PdfSignatureWriter::prepare(input, requestDrawingNothing());
        const QByteArray cms = signer.sign(prepared.digest);
        outcome.output = PdfSignatureWriter::embed(std::move(prepared), cms);
    } catch (const SignatureException& e) {
        outcome.failure = e.code() + QStringLiteral(": ") + e.message();
    }
    return outcome;
}

// Where the bytes the file's first signature signs end: the end of the second range of its /ByteRange.
inline qint64 firstSignedLength(const QByteArray& pdf) {
    static const QRegularExpression byteRange(
        QStringLiteral("/ByteRange\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)"));
    const QRegularExpressionMatch match = byteRange.match(QString::fromLatin1(pdf));
    if (!match.hasMatch()) return 0;
    return match.captured(3).toLongLong() + match.captured(4).toLongLong();
}

// The analysis of a file's first signature through both readers of the revisions and both interfaces.
class BothReadersTest : public AnalysisTest {
protected:
    void TearDown() override {
        PdfRevisions::useOwnReaderForTests(true);
        AnalysisTest::TearDown();
    }

    // The readers and interfaces that read the first signature of `bytes` intact: "own reader, standalone",
    // "own reader, process", "qpdf, standalone", "qpdf, process".
    QStringList readIntact(const QString& name, const QByteArray& bytes) {
        QStringList intact;
        for (const bool ownReader : {true, false}) {
            PdfRevisions::useOwnReaderForTests(ownReader);
            const QString reader = ownReader ? QStringLiteral("own reader") : QStringLiteral("qpdf");
            lines.clear();
            standalone::MultidocDocument standaloneFile = standaloneDocument(name, bytes);
            analyze(standaloneFile);
            process::VelmoraDocument processFile = processDocument(name, bytes);
            analyze(processFile);
            const auto add = [&](const QString& where, const auto* rows) {
                if (rows && !rows->signatures.empty() && rows->signatures[0].verification &&
                    rows->signatures[0].verification->integrity)
                    intact << reader + QStringLiteral(", ") + where;
            };
            add(QStringLiteral("standalone"), standaloneRows(standaloneFile.key));
            add(QStringLiteral("process"), processRows(processFile.key));
        }
        PdfRevisions::useOwnReaderForTests(true);
        return intact;
    }
};

}  // namespace velmora::test
