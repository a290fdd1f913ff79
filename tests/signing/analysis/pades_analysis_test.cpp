// PAdES analysis: the rows' serial, time and rectangle, strict byte ranges, damaged fields and files, the
// process twin, and what later revisions may change. The verdict of every fixture file is in
// corpus_verdicts_test.cpp.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <cstdio>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include "signatures/analysis/document_pades.h"
#include "signatures/analysis/process/document_pades.h"
#include "signing/analysis/analysis_test_support.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class PadesAnalysisTest : public AnalysisTest {};

TEST_F(PadesAnalysisTest, RowCarriesSerialSigningTimeAndShownRectangle) {
    standalone::MultidocDocument document = standaloneDocument(
        QStringLiteral("signed-page3.pdf"), fixture(QStringLiteral("signed-pdf/signed-page3.pdf")));
    analyze(document);
    const auto& row = standaloneRows(document.key)->signatures.at(0);
    EXPECT_EQ(row.serial, fixtureCertSerial(QStringLiteral("signer-valid")));
    // /M is D:20260305100000+01'00', shown in UTC.
    EXPECT_EQ(row.signingTime, QStringLiteral("2026-03-05T09:00:00"));
    // /Rect [100 100 300 150] on a 595 x 842 page, from the top-left corner.
    const SignatureSquare& square = row.appearance.squares.at(0);
    EXPECT_DOUBLE_EQ(square.left, 100);
    EXPECT_DOUBLE_EQ(square.top, 692);
    EXPECT_DOUBLE_EQ(square.right, 300);
    EXPECT_DOUBLE_EQ(square.bottom, 742);

    // The same rectangle on a page shown turned by 90 degrees clockwise.
    standalone::MultidocDocument rotated = standaloneDocument(
        QStringLiteral("signed-rotate90.pdf"), fixture(QStringLiteral("signed-pdf/signed-rotate90.pdf")));
    analyze(rotated);
    const SignatureSquare& turned = standaloneRows(rotated.key)->signatures.at(0).appearance.squares.at(0);
    EXPECT_DOUBLE_EQ(turned.left, 100);
    EXPECT_DOUBLE_EQ(turned.top, 100);
    EXPECT_DOUBLE_EQ(turned.right, 150);
    EXPECT_DOUBLE_EQ(turned.bottom, 300);
}

TEST_F(PadesAnalysisTest, SignatureCoversOnlyItsOwnRevision) {
    const QByteArray bytes = fixture(QStringLiteral("signed-pdf/two-signers-changed-after.pdf"));
    standalone::DocumentPades pades;
    pades.bytes = bytes;
    pades.parse();
    ASSERT_EQ(pades.signatures.size(), 2u);
    for (auto& record : pades.signatures) pades.validateSignature(record);
    const auto first = pades.signedLength(pades.signatures[0]);
    const auto second = pades.signedLength(pades.signatures[1]);
    ASSERT_TRUE(first && second);
    EXPECT_LT(*first, *second);
    EXPECT_LT(*second, bytes.size());
    // The page painted over after both signatures: what each signed has changed since.
    for (const auto& record : pades.signatures) {
        EXPECT_FALSE(record.integrity);
        EXPECT_EQ(record.laterChange.value_or(QString()),
                  QStringLiteral("object 3 0 in revision 4: page changed in /Contents"));
    }
}

// One byte of the signed content changed: every signature and time-stamp of the file is not intact,
// whatever its algorithm, and the check says so ("F") rather than "not verified".
TEST_F(PadesAnalysisTest, OneChangedContentByteFailsEveryAlgorithm) {
    for (const QString& file :
         {QStringLiteral("signed-pdf/podofosign-ecdsa.pdf"), QStringLiteral("signed-pdf/rsa-pss.pdf"),
          QStringLiteral("external/pyhanko/pades-lta-dss-indirect-arrs-test.pdf")}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray original = fixture(file);
        for (const bool changed : {false, true}) {
            // A byte of the binary comment under the header, inside every first signed range. Changed in a
            // copy of its own: the analysis before lets go of its share of `original` on the pool, and a
            // shared copy changed in place lets go of its share inside Qt, which ThreadSanitizer does not
            // see, so it would take the two for a race.
            QByteArray bytes = changed ? QByteArray(original.constData(), original.size()) : original;
            if (changed) bytes[12] = static_cast<char>(bytes[12] ^ 0x01);
            standalone::MultidocDocument document = standaloneDocument(QFileInfo(file).fileName(), bytes);
            analyze(document);
            const auto* rows = standaloneRows(document.key);
            ASSERT_NE(rows, nullptr);
            for (const standalone::DocumentSignature& row : rows->signatures) {
                SCOPED_TRACE(row.name.toStdString());
                EXPECT_TRUE(row.verification->verified);
                EXPECT_EQ(row.verification->integrity, !changed);
                EXPECT_EQ(row.verification->checkResult(row.getCert()), changed ? "F" : "S");
            }
        }
    }
}

// Who made a signature is told by the certificate whose key verified it: each intact row holds that
// certificate (whatever else its envelope carries), and a row that is not intact holds none.
TEST_F(PadesAnalysisTest, RowHoldsTheCertificateThatVerifiedItsSignature) {
    const auto certificate = [](const char* stem) {
        return X509::fromDer(fixture(QStringLiteral("certs/") + stem + QStringLiteral(".cer"))).der();
    };
    process::VelmoraDocument two = processDocument(QStringLiteral("pdfsig-2sig.pdf"),
                                                   fixture(QStringLiteral("signed-pdf/pdfsig-2sig.pdf")));
    analyze(two);
    const auto* rows = processRows(two.key);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->signatures.size(), 2u);
    EXPECT_TRUE(rows->signatures[0].verification->integrity);
    EXPECT_EQ(rows->signatures[0].verifiedCertificate, certificate("signer-valid"));
    EXPECT_TRUE(rows->signatures[1].verification->integrity);
    EXPECT_EQ(rows->signatures[1].verifiedCertificate, certificate("signer-second"));

    for (const char* file : {"byte-flipped-in-signed-range.pdf", "signature-value-corrupted.pdf"}) {
        SCOPED_TRACE(file);
        process::VelmoraDocument broken = processDocument(
            QString::fromLatin1(file), fixture(QStringLiteral("signed-pdf/") + QString::fromLatin1(file)));
        analyze(broken);
        const auto* brokenRows = processRows(broken.key);
        ASSERT_NE(brokenRows, nullptr);
        ASSERT_FALSE(brokenRows->signatures.empty());
        EXPECT_FALSE(brokenRows->signatures[0].verification->integrity);
        EXPECT_TRUE(brokenRows->signatures[0].verifiedCertificate.isEmpty());
    }
}

// A later revision that changes what a signature covers names the first offending object and revision,
// and the row fails whatever the certificate's status.
TEST_F(PadesAnalysisTest, ChangesAfterSigningNameTheFirstOffendingObjectAndRevision) {
    struct Case {
        QString file;
        QString field;
        QString change;
    };
    const std::vector<Case> cases = {
        {"signed-pdf/changed-after-signing-content.pdf", "SigInvoice",
         "object 3 0 in revision 3: page changed in /Contents"},
        {"signed-pdf/changed-after-signing-annotation.pdf", "SigInvoice",
         "object 3 0 in revision 3: page annotations gained a member that is not allowed"},
        {"external/pyhanko/form-update-override-appearance-stream-sneaky.pdf", "Sig1",
         "object 9 0 in revision 2: changed"},
        {"external/dss-pdf/pdf-signed-added-page.pdf", "Signature1", "object 3 0 in revision 3: changed"},
        {"external/pyhanko/coverage-anomalies--tail-uncovered.pdf", "Sig1",
         "in revision 1: the signed bytes end inside the revision"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        lines.clear();
        standalone::MultidocDocument document =
            standaloneDocument(QFileInfo(c.file).fileName(), fixture(c.file));
        analyze(document);
        EXPECT_TRUE(logged(QStringLiteral("CHANGED.AFTER.SIGNING ") + c.field + QLatin1Char('|') + c.change));
        for (const standalone::DocumentSignature& row : standaloneRows(document.key)->signatures) {
            if (row.name != c.field) continue;
            EXPECT_TRUE(row.verification->verified);
            EXPECT_FALSE(row.verification->integrity);
            EXPECT_EQ(row.getCert().validity, QStringLiteral("VALID"));
            EXPECT_EQ(row.verification->checkResult(row.getCert()), QStringLiteral("F"));
        }
    }
}

// A signature dictionary that copies another signature's /Contents and /ByteRange: the bytes its ranges
// frame read the same as its /Contents, but they are the other dictionary's string.
TEST_F(PadesAnalysisTest, SpoofedSignatureDictionaryIsNotIntact) {
    standalone::DocumentPades pades;
    pades.bytes = fixture(QStringLiteral("external/dss-pdf/pdf-spoofing-attack.pdf"));
    pades.parse();
    ASSERT_EQ(pades.signatures.size(), 1u);
    EXPECT_EQ(signatureFailureText([&] { pades.validateSignature(pades.signatures[0]); }),
              QStringLiteral("Signature byte range gap is not the signature's contents"));
    EXPECT_FALSE(pades.signatures[0].integrity);
}

// A PDF without signatures, or one that cannot be read, leaves no entry; the document tells why it could
// not be read.
TEST_F(PadesAnalysisTest, PdfWithoutSignaturesOrUnreadableLeavesNoEntryButIsAnalysed) {
    struct Case {
        QString name;
        QByteArray bytes;
        QString failure;  // the code of the document's analysis failure; "" when it was read
    };
    const std::vector<Case> cases = {
        {"unsigned.pdf", fixture(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf")), ""},
        {"empty.pdf", QByteArray(), "PDF.READ"},
        {"not-a-pdf.pdf", QByteArray("\x89PNG\r\n\x1a\nnot a pdf at all"), "PDF.READ"},
        {"truncated.pdf", fixture(QStringLiteral("signed-pdf/signed-page3.pdf")).left(900), "PDF.READ"},
        {"password.pdf", fixture(QStringLiteral("pdf/encrypted-user-password-aes128.pdf")), "PDF.PASSWORD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        lines.clear();
        standalone::MultidocDocument document = standaloneDocument(c.name, c.bytes);
        analyze(document);
        EXPECT_TRUE(document.analysed);
        EXPECT_EQ(standaloneRows(document.key), nullptr);
        EXPECT_TRUE(logged(QStringLiteral("VERIFY.PADES ") + c.name + QStringLiteral("|0|SIGN.N:empty")));
        EXPECT_EQ(document.analysisFailure ? document.analysisFailure->code() : QString(), c.failure);
        // A file that is no PDF says so, not that a PDF is damaged.
        if (c.failure == QLatin1String("PDF.READ")) {
            EXPECT_TRUE(document.analysisFailure->message().startsWith(QStringLiteral("PDF not readable: ")))
                << document.analysisFailure->message().toStdString();
        }
    }
    process::VelmoraDocument password = processDocument(
        QStringLiteral("password.pdf"), fixture(QStringLiteral("pdf/encrypted-user-password-aes128.pdf")));
    analyze(password);
    ASSERT_TRUE(password.analysisFailure.has_value());
    EXPECT_EQ(password.analysisFailure->message(), QStringLiteral("The document is protected by a password"));
}

// A signed file whose only startxref is 0, which names no section: with its trailer written (but no table)
// viewers rebuild the object table and show the signed page, and so does the analysis, in both interfaces;
// without a trailer no viewer reads it, and the analysis says it cannot read it.
TEST_F(PadesAnalysisTest, FileWhoseOnlyStartxrefNamesNoSectionIsReadAsViewersReadIt) {
    const struct {
        QString name;
        bool read;
    } cases[] = {
        {"startxref-zero-trailer-without-table.pdf", true},
        {"startxref-zero-without-trailer.pdf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QByteArray bytes = fixture(QStringLiteral("signed-pdf/revision-cases/") + c.name);
        standalone::MultidocDocument standaloneFile = standaloneDocument(c.name, bytes);
        analyze(standaloneFile);
        process::VelmoraDocument processFile = processDocument(c.name, bytes);
        analyze(processFile);
        EXPECT_TRUE(standaloneFile.analysed);
        EXPECT_TRUE(processFile.isAnalyzed);
        const auto* standaloneSignatures = standaloneRows(standaloneFile.key);
        const auto* processSignatures = processRows(processFile.key);
        if (!c.read) {
            EXPECT_EQ(standaloneSignatures, nullptr);
            EXPECT_EQ(processSignatures, nullptr);
            ASSERT_TRUE(standaloneFile.analysisFailure.has_value());
            EXPECT_EQ(standaloneFile.analysisFailure->code(), QStringLiteral("PDF.READ"));
            ASSERT_TRUE(processFile.analysisFailure.has_value());
            EXPECT_EQ(processFile.analysisFailure->code(), QStringLiteral("PDF.READ"));
            continue;
        }
        ASSERT_NE(standaloneSignatures, nullptr);
        ASSERT_NE(processSignatures, nullptr);
        ASSERT_EQ(standaloneSignatures->signatures.size(), 1u);
        ASSERT_EQ(processSignatures->signatures.size(), 1u);
        EXPECT_EQ(standaloneSignatures->signatures[0].name, QStringLiteral("Sig1"));
        EXPECT_TRUE(standaloneSignatures->signatures[0].verification->integrity);
        EXPECT_TRUE(processSignatures->signatures[0].verification->integrity);
    }
}

TEST_F(PadesAnalysisTest, AnalysingTwiceKeepsOneEntryAndXmlIsOnlyMarked) {
    standalone::MultidocDocument document = standaloneDocument(
        QStringLiteral("two-signers.pdf"), fixture(QStringLiteral("signed-pdf/two-signers.pdf")));
    analyze(document);
    analyze(document);
    EXPECT_EQ(standalone::DocumentsSignatures::instance().documents.size(), 1u);

    standalone::MultidocDocument xml = standaloneDocument(QStringLiteral("invoice.xml"), QByteArray("<a/>"));
    analyze(xml);
    EXPECT_TRUE(xml.analysed);
    EXPECT_EQ(standaloneRows(xml.key), nullptr);
}

// Byte ranges taken from the file must be checked before they are used: each case below rewrites the
// /ByteRange of a good signature (same length, so nothing else moves).
TEST_F(PadesAnalysisTest, RejectsUnusableByteRanges) {
    const QByteArray original = fixture(QStringLiteral("signed-pdf/signed-page3.pdf"));
    const QRegularExpression pattern(QStringLiteral("/ByteRange \\[0 (\\d+) (\\d+) (\\d+)\\] *"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(original));
    ASSERT_TRUE(match.hasMatch());
    const qint64 a = match.captured(1).toLongLong();
    const qint64 b = match.captured(2).toLongLong();
    const qint64 c = match.captured(3).toLongLong();
    const auto range = [](const QString& numbers) {
        return QStringLiteral("/ByteRange [") + numbers + QLatin1Char(']');
    };
    const auto n = [](qint64 v) { return QString::number(v); };
    struct Case {
        QString what;
        QString byteRange;
        QString message;  // empty: the range is usable
    };
    const std::vector<Case> cases = {
        {"as signed", range(QStringLiteral("0 %1 %2 %3").arg(n(a), n(b), n(c))), {}},
        {"negative length", range(QStringLiteral("0 %1 %2 -5").arg(n(a), n(b))),
         "Signature byte range with a negative value"},
        {"negative offset", range(QStringLiteral("0 %1 -%2 %3").arg(n(a), n(b), n(c))),
         "Signature byte range with a negative value"},
        {"beyond the file", range(QStringLiteral("0 %1 %2 %3").arg(n(a), n(b), n(c + 1))),
         "Signature byte range beyond the end of the file"},
        {"offset beyond the file", range(QStringLiteral("0 %1 %2 1").arg(n(a), n(original.size() + 10))),
         "Signature byte range beyond the end of the file"},
        {"overflowing sum", range(QStringLiteral("0 %1 %2 9223372036854775807").arg(n(a), n(b))),
         "Signature byte range beyond the end of the file"},
        {"beyond 64 bits", range(QStringLiteral("0 %1 %2 99999999999999999999999").arg(n(a), n(b))), "*"},
        {"first range not from 0", QStringLiteral("/ByteRange [1 %1 %2 %3]").arg(n(a - 1), n(b), n(c)),
         "Signature byte range does not start at the beginning of the file"},
        {"gap shifted", range(QStringLiteral("0 %1 %2 %3").arg(n(a + 2), n(b), n(c))),
         "Signature byte range gap is not the signature's contents"},
        {"gap too big", range(QStringLiteral("0 %1 %2 %3").arg(n(a - 10), n(b), n(c))),
         "Signature byte range gap is not the signature's contents"},
        {"overlapping ranges", range(QStringLiteral("0 %1 %2 %3").arg(n(a), n(a - 100), n(c))),
         "Signature byte ranges overlap"},
        {"three numbers", range(QStringLiteral("0 %1 %2").arg(n(a), n(b))),
         "Signature byte range is not two ranges"},
        {"six numbers", range(QStringLiteral("0 %1 %2 %3 0 0").arg(n(a), n(b), n(c))),
         "Signature byte range is not two ranges"},
        {"not numbers", QStringLiteral("/ByteRange [0 (a) %1 %2]").arg(n(b), n(c)),
         "Signature with empty byte range"},
        {"empty", QStringLiteral("/ByteRange []"), "Signature with empty byte range"},
    };
    const QString dir = testOutputDir(QStringLiteral("RejectsUnusableByteRanges"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        QByteArray bytes = original;
        const QByteArray replacement = c.byteRange.toLatin1().leftJustified(match.capturedLength(), ' ');
        ASSERT_EQ(replacement.size(), match.capturedLength());
        bytes.replace(match.capturedStart(), match.capturedLength(), replacement);
        writeFile(dir + QLatin1Char('/') + c.what + QStringLiteral(".pdf"), bytes);

        standalone::DocumentPades pades;
        pades.bytes = bytes;
        pades.parse();
        ASSERT_EQ(pades.signatures.size(), 1u);
        auto& record = pades.signatures[0];
        try {
            pades.validateSignature(record);
            EXPECT_TRUE(c.message.isEmpty()) << "no failure";
            EXPECT_TRUE(record.integrity);
        } catch (const SignatureException& e) {
            EXPECT_EQ(e.code(), QStringLiteral("000-SE"));
            if (c.message != QLatin1String("*")) {
                EXPECT_EQ(e.message(), c.message);
            }
            EXPECT_FALSE(record.integrity);
        }

        // The analysis keeps the row, with integrity false.
        standalone::MultidocDocument document = standaloneDocument(c.what + QStringLiteral(".pdf"), bytes);
        analyze(document);
        const auto* rows = standaloneRows(document.key);
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->signatures.size(), 1u);
        EXPECT_EQ(rows->signatures[0].verification->integrity, c.message.isEmpty());
    }
}

TEST_F(PadesAnalysisTest, DamagedFieldsKeepTheirRowsWithTheirReasons) {
    standalone::DocumentPades pades;
    pades.bytes = fixture(QStringLiteral("signed-pdf/damaged-fields.pdf"));
    pades.parse();
    ASSERT_EQ(pades.signatures.size(), 6u);
    const std::vector<QString> failures = {
        {},
        QStringLiteral("Signature without signing date"),
        QStringLiteral("*"),  // not a CMS: the reader's own text
        QStringLiteral("No Pkcs7 signer found"),
        QStringLiteral("Signature field without name"),
        {},
    };
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(pades.signatures[i].name.toStdString());
        const QString message = signatureFailureText([&] { pades.validateSignature(pades.signatures[i]); });
        if (failures[i].isEmpty())
            EXPECT_EQ(message, QString());
        else if (failures[i] != QLatin1String("*"))
            EXPECT_EQ(message, failures[i]);
        else
            EXPECT_FALSE(message.isEmpty());
    }
    // A field without /M still names its signer, so its status can be shown.
    EXPECT_TRUE(pades.signatures[1].hasSignerInfo());

    pades.bytes = fixture(QStringLiteral("signed-pdf/signed-page3.pdf"));
    pades.parse();
    auto record = pades.signatures.at(0);
    record.cms.clear();
    EXPECT_EQ(signatureFailureText([&] { pades.validateSignature(record); }),
              QStringLiteral("Signature with empty CMS"));
}

TEST_F(PadesAnalysisTest, ProcessTwinMakesTheSameRowsWithoutSigningTime) {
    process::VelmoraDocument document = processDocument(
        QStringLiteral("damaged-fields.pdf"), fixture(QStringLiteral("signed-pdf/damaged-fields.pdf")));
    analyze(document);
    EXPECT_TRUE(document.isAnalyzed);
    const auto* rows = processRows(document.key);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->signatures.size(), 6u);
    EXPECT_EQ(rows->signatures[0].type.signType, SignType::pades);
    EXPECT_TRUE(rows->signatures[0].verification->integrity);
    EXPECT_FALSE(rows->signatures[1].verification->integrity);
    EXPECT_TRUE(rows->signatures[5].verification->integrity);
    EXPECT_TRUE(logged(
        QStringLiteral("ANALYZING.ANALYZE.PADES.6: VERIFY.PADES damaged-fields.pdf|0|N:6|SIGN.N:6|0|6")));
    EXPECT_TRUE(logged(QStringLiteral("|Good2|REASON:Fixture|ADDED|ANALIZED|MILLS:")));

    // The process twin reads /Reason.
    process::DocumentPades pades;
    pades.setBytes(fixture(QStringLiteral("signed-pdf/pdfsig-1sig.pdf")));
    pades.parse();
    ASSERT_EQ(pades.signatures.size(), 1u);
    EXPECT_EQ(pades.signatures[0].reason, QStringLiteral("Fixture: first signature"));

    // A document without bytes is analysed and gets no entry.
    process::VelmoraDocument empty;
    empty.setFilePath(QStringLiteral("C:\\docs\\missing.pdf"));
    analyze(empty);
    EXPECT_TRUE(empty.isAnalyzed);
    EXPECT_EQ(processRows(empty.key), nullptr);
}

#ifndef Q_OS_WIN
// A damaged cross-reference table is reported on the console by the PDF libraries unless their warnings
// are off: the analysis of such a file writes nothing there.
TEST_F(PadesAnalysisTest, DamagedFilesLeaveTheConsoleSilent) {
    // Every cross-reference offset 7 bytes too far, as in a damaged file.
    QString text = QString::fromLatin1(fixture(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf")));
    const QRegularExpression entry(QStringLiteral("(\\d{10}) 00000 n"));
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        text.replace(match.capturedStart(1), 10,
                     QStringLiteral("%1").arg(match.captured(1).toLongLong() + 7, 10, 10, QLatin1Char('0')));
    }
    const QByteArray bytes = text.toLatin1();
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(capture.handle(), 2);
    standalone::DocumentPades pades;
    pades.bytes = bytes;
    pades.parse();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    capture.seek(0);
    EXPECT_EQ(QString::fromLatin1(capture.readAll()), QString());
}
#endif

// Damaged PDFs (cut short, bits flipped, digits changed) never crash the analysis.
TEST_F(PadesAnalysisTest, SurvivesDamagedPdfs) {
    const std::vector<QString> sources = {
        QStringLiteral("signed-pdf/two-signers.pdf"),
        QStringLiteral("signed-pdf/podofosign-2sig.pdf"),
        QStringLiteral("signed-pdf/podofosign-xrefstream.pdf"),
        QStringLiteral("external/dss-pdf/pdf-byterange-overlap.pdf"),
    };
    QRandomGenerator random(20260305);
    int rowsSeen = 0;
    for (const QString& source : sources) {
        const QByteArray original = fixture(source);
        for (int round = 0; round < 120; ++round) {
            QByteArray bytes = original;
            switch (round % 3) {
                case 0:
                    bytes.truncate(random.bounded(static_cast<int>(bytes.size())));
                    break;
                case 1:
                    for (int flips = 1 + random.bounded(8); flips > 0; --flips) {
                        const int at = random.bounded(static_cast<int>(bytes.size()));
                        bytes[at] = static_cast<char>(bytes[at] ^ (1 << random.bounded(8)));
                    }
                    break;
                default:
                    for (int changes = 1 + random.bounded(5); changes > 0; --changes) {
                        const int at = random.bounded(static_cast<int>(bytes.size()));
                        for (int i = at; i < bytes.size(); ++i) {
                            if (bytes[i] >= '0' && bytes[i] <= '9') {
                                bytes[i] = "0123456789-"[random.bounded(11)];
                                break;
                            }
                        }
                    }
            }
            standalone::MultidocDocument document = standaloneDocument(QStringLiteral("damaged.pdf"), bytes);
            analyze(document);
            ASSERT_TRUE(document.analysed);
            if (const auto* rows = standaloneRows(document.key))
                rowsSeen += static_cast<int>(rows->signatures.size());
            standalone::DocumentsSignatures::instance().reset();
        }
    }
    // Most damage leaves the signatures readable: the rows are still made.
    EXPECT_GT(rowsSeen, 0);
}

}  // namespace

// The digests of signatures' byte ranges made in one pass over the file equal those made range by range,
// for every algorithm, for ranges in any order, for a range asked that was not given, and when a range
// given lies partly outside the file (it is left out of the pass).
TEST(SignedRangeDigests, OnePassGivesTheDigestOfEachRange) {
    QByteArray file;
    for (int i = 0; i < 5000; ++i) file.append(static_cast<char>((i * 37) % 251));
    using Ranges = SignedRangeDigests::Ranges;
    const std::vector<Ranges> given{{3000, 3100, 400}, {100, 200, 50}, {1000, 1500, 0},
                                    {100, 200, 50},    {0, 0, 5000},   {4000, 4500, 900}};
    const std::vector<Ranges> asked{
        {3000, 3100, 400}, {100, 200, 50}, {1000, 1500, 0}, {0, 0, 5000}, {2000, 2500, 10}};
    for (const HashAlgorithm algorithm :
         {HashAlgorithm::sha1, HashAlgorithm::sha256, HashAlgorithm::sha384, HashAlgorithm::sha512}) {
        SignedRangeDigests digests(file, given);
        for (const Ranges& r : asked) {
            Digest alone(algorithm);
            alone.update(QByteArrayView(file).sliced(0, r[0]));
            alone.update(QByteArrayView(file).sliced(r[1], r[2]));
            EXPECT_EQ(digests.digest(algorithm, r), alone.finish())
                << static_cast<int>(algorithm) << ": " << r[0] << " " << r[1] << " " << r[2];
        }
    }
}

// A signature's gap is compared with its CMS digit by digit whatever its spelling: white space, either
// case and an odd last digit read as PDF readers read them; a wrong digit anywhere, a foreign character,
// a digit too many or too few, or a missing bracket do not match.
TEST(PdfHexString, MatchesTheBytesItSpells) {
    const QByteArray bytes = QByteArray::fromHex("30820a0bff00");
    const struct {
        const char* text;
        bool matches;
    } cases[] = {
        {"<30820a0bff00>", true},   {"<30820A0BFF00>", true},    {"<30 82 0a\n0b\tff00>", true},
        {"<30820a0bff0>", true},  // the odd last digit is followed by 0
        {"<30820a0bff01>", false},  {"<40820a0bff00>", false},   {"<30820a0bff0g>", false},
        {"<30820a0bff0 g>", false}, {"<30820a0bff0000>", false}, {"<30820a0bff>", false},
        {"30820a0bff00>", false},   {"<30820a0bff00", false},    {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPdfHexStringOf(QByteArrayView(c.text), bytes), c.matches) << c.text;
    EXPECT_TRUE(isPdfHexStringOf("<>", QByteArray()));
}
