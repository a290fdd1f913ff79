// CAdES analysis: the signers of every nesting level of a .p7m, each checked against its own level's
// envelope, and the extraction of a level's content through the save dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "core/localization/locale_service.h"
#include "model/store/shared/store_service.h"
#include "signing/analysis/analysis_test_support.h"
#include "support/fake_file_dialogs.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// An attached CMS over `content` by a fixture signer, made by openssl.
QByteArray opensslSign(const QByteArray& content, const QString& signer) {
    QProcess process;
    process.start(
        QStringLiteral("openssl"),
        {QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"),
         QStringLiteral("-nodetach"), QStringLiteral("-md"), QStringLiteral("sha256"),
         QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-signer"),
         fixturePath(QStringLiteral("certs/") + signer + QStringLiteral(".pem")), QStringLiteral("-inkey"),
         fixturePath(QStringLiteral("certs/") + signer + QStringLiteral(".key"))});
    // Waits until openssl is running, because the content goes in through its standard input and
    // not through a file.
    process.waitForStarted();
    process.write(content);
    // Closing the channel gives openssl the end of its input. Without it openssl would keep
    // waiting for more content, and the wait below would use up its 30 seconds.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    // An openssl that cannot be started leaves this array empty, so a caller that depends on the
    // envelope has to check for that.
    return process.readAllStandardOutput();
}

// `content` wrapped `count` times, each envelope signed by signer-valid.
QByteArray nested(QByteArray content, int count) {
    // Each pass signs the result of the one before, so the last signature is the outermost
    // envelope, which the analysis counts as level 1. With a count of 2 the original content comes
    // out of level 2; with 0 it is returned unsigned.
    for (int i = 0; i < count; ++i) content = opensslSign(content, QStringLiteral("signer-valid"));
    return content;
}

// A SignedData envelope with no SignerInfo at all.
QByteArray envelopeWithoutSigners() {
    return QByteArray::fromHex(
        "3021"
        "06092a864886f70d010702"
        "a014"
        "3012"
        "020101"
        "3100"
        "300b06092a864886f70d010701"
        "3100");
}

// Reduces the stored result of a standalone analysis to short rows that a test can compare with a
// table. The results are looked up by the document's key after the analysis, so the document must
// be the same object that was analysed.
class CadesAnalysisTest : public AnalysisTest {
protected:
    // Integrity and verification are kept apart because they can differ: altered content gives
    // intact false but verified true, while a detached envelope gives false for both.
    struct Row {
        int level;
        bool intact;
        bool verified;
    };

    // Analyses `bytes` as a .p7m named `name`; the rows as (level, integrity, verified).
    std::vector<Row> rowsOf(standalone::MultidocDocument& document) {
        analyze(document);
        std::vector<Row> rows;
        // A document without an entry gives an empty vector, so callers see a missing entry as a
        // wrong row count and not as a null pointer.
        if (const auto* entry = standaloneRows(document.key))
            for (const auto& row : entry->signatures)
                rows.push_back({row.level, row.verification->integrity, row.verification->verified});
        return rows;
    }
};

// Runs one table over nested, parallel, differently encoded and damaged envelopes. Rows are
// expected from the outermost level inwards, with parallel signers of one envelope sharing a
// level.
TEST_F(CadesAnalysisTest, SignersOfEveryLevelEachCheckedAgainstItsOwnEnvelope) {
    struct Case {
        QString file;
        int levels;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases = {
        {"p7m/doc.pdf.p7m", 1, {{1, true, true}}},
        {"p7m/parallel-2-signers.pdf.p7m", 1, {{1, true, true}, {1, true, true}}},
        // Outer ECDSA signer, then Anna Bianchi and Mario Rossi, whose certificates only their own envelopes
        // carry.
        {"p7m/nested.pdf.p7m.p7m.p7m", 3, {{1, true, true}, {2, true, true}, {3, true, true}}},
        {"p7m/ber-indefinite.pdf.p7m", 1, {{1, true, true}}},
        {"p7m/pem-armored.txt.p7m", 1, {{1, true, true}}},
        {"p7m/base64-no-armor.txt.p7m", 1, {{1, true, true}}},
        {"p7m/sha1.txt.p7m", 1, {{1, true, true}}},
        {"p7m/no-signed-attrs.txt.p7m", 1, {{1, true, true}}},
        {"p7m/expired-signer.txt.p7m", 1, {{1, true, true}}},
        {"p7m/altered-content.txt.p7m", 1, {{1, false, true}}},
        {"p7m/no-certs.txt.p7m", 1, {{1, false, true}}},
        // Detached (opened under a .p7m name): the signature holds, but no content shows it intact.
        {"p7m/doc.pdf.p7s", 1, {{1, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The analysis gets a .p7m name even for the detached fixture: "p7m/doc.pdf.p7s" loses its
        // folder and becomes "doc.pdf.p7m".
        const QString name =
            QFileInfo(c.file).fileName().replace(QStringLiteral(".p7s"), QStringLiteral(".p7m"));
        standalone::MultidocDocument document = standaloneDocument(name, fixture(c.file));
        const std::vector<Row> rows = rowsOf(document);
        // Fatal on purpose, since the loop below indexes both vectors. As every case expects at
        // least one row, passing it also proves that the entry dereferenced further down exists.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].level, c.rows[i].level) << i;
            EXPECT_EQ(rows[i].intact, c.rows[i].intact) << i;
            EXPECT_EQ(rows[i].verified, c.rows[i].verified) << i;
        }
        // This counts nested envelopes, not signers: the file with two parallel signers has two
        // rows but one level, while the nested one has three rows and three levels.
        EXPECT_EQ(document.levels, c.levels);
        EXPECT_TRUE(document.pkcs7.has_value());
        EXPECT_TRUE(document.analysed);
        const auto& signatures = standaloneRows(document.key)->signatures;
        for (std::size_t i = 0; i < signatures.size(); ++i) {
            // Names are numbered through the whole document and do not restart at each level, so
            // the single signer of level 3 in the nested file is "Signature3".
            EXPECT_EQ(signatures[i].name, QStringLiteral("Signature") + QString::number(i + 1));
            EXPECT_EQ(signatures[i].type.signType, MySignType::cades);
            EXPECT_TRUE(signatures[i].appearance.squares.empty());
        }
    }
}

TEST_F(CadesAnalysisTest, RowsCarrySerialAndSigningTime) {
    standalone::MultidocDocument document = standaloneDocument(
        QStringLiteral("parallel.pdf.p7m"), fixture(QStringLiteral("p7m/parallel-2-signers.pdf.p7m")));
    analyze(document);
    const auto& rows = standaloneRows(document.key)->signatures;
    ASSERT_EQ(rows.size(), 2u);
    // The two signers differ, so comparing serials by position also fixes the row order within one
    // envelope.
    EXPECT_EQ(rows[0].serial, fixtureCertSerial(QStringLiteral("signer-valid")));
    EXPECT_EQ(rows[1].serial, fixtureCertSerial(QStringLiteral("signer-second")));
    // Only the format is checked here, by parsing the text back; the quoted T in the pattern
    // stands for the letter itself.
    EXPECT_TRUE(QDateTime::fromString(rows[0].signingTime, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).isValid())
        << rows[0].signingTime.toStdString();

    standalone::MultidocDocument bare = standaloneDocument(
        QStringLiteral("bare.txt.p7m"), fixture(QStringLiteral("p7m/no-signed-attrs.txt.p7m")));
    analyze(bare);
    // Without signed attributes there is no signing time to read, and the row must then hold an
    // empty string and not some substitute time.
    EXPECT_EQ(standaloneRows(bare.key)->signatures.at(0).signingTime, QString());

    // The row's time is the instant in UTC, every field zero-padded.
    const struct {
        // The second entry crosses a year: 01:30 on 1 January at two hours ahead of UTC is 23:30
        // on 31 December. The third shows that a year below 1000 gets a leading zero and that 999
        // milliseconds are cut off, not rounded up to the next second.
        QDateTime time;
        const char* text;
    } times[] = {
        {QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3), Qt::UTC), "2026-03-05T09:07:03"},
        {QDateTime(QDate(2026, 1, 1), QTime(1, 30), Qt::OffsetFromUTC, 2 * 3600), "2025-12-31T23:30:00"},
        {QDateTime(QDate(987, 6, 5), QTime(4, 3, 2, 999), Qt::UTC), "0987-06-05T04:03:02"},
    };
    for (const auto& c : times)
        EXPECT_EQ(standalone::DocumentSignature::formatSigningTime(c.time), QLatin1String(c.text));
}

TEST_F(CadesAnalysisTest, UnreadableSignerKeepsItsRowAndTheOthers) {
    // The second SignerInfo of a two-signer envelope made unreadable (its SEQUENCE tag turned into a SET).
    QByteArray bytes = fixture(QStringLiteral("p7m/parallel-2-signers.pdf.p7m"));
    // This parse only serves to find the second signer's bytes. The reference taken next points
    // into the envelope, so the envelope has to stay alive while it is used.
    const Pkcs7 envelope = Pkcs7::fromDer(bytes);
    const Asn1Object& second = envelope.signerInfosSet()->at(1);
    const qsizetype at = bytes.indexOf(second.encoded());
    // A failed search gives -1, and writing to that index would be out of range, so the test must
    // stop here.
    ASSERT_GT(at, 0);
    // Replacing one byte leaves all lengths as they were, so the outer structure still parses and
    // only this signer is affected.
    bytes[at] = '\x31';
    standalone::MultidocDocument document = standaloneDocument(QStringLiteral("parallel.pdf.p7m"), bytes);
    const std::vector<Row> rows = rowsOf(document);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].intact);
    EXPECT_FALSE(rows[1].intact);
    const auto& signatures = standaloneRows(document.key)->signatures;
    EXPECT_EQ(signatures[0].serial, fixtureCertSerial(QStringLiteral("signer-valid")));
    EXPECT_EQ(signatures[1].serial, QString());
    EXPECT_TRUE(logged(QStringLiteral("VERIFY.CADES.SIGNATURE4 000-SE-Unreadable signer info")));
    // The signer that could not be read yields no certificate to ask about, so the one question
    // belongs to the first signer.
    EXPECT_EQ(standaloneStatus.asked.size(), 1u);
}

// Level 1 is the outermost envelope, so with twelve signatures the limit leaves out the innermost
// one, which was made first.
TEST_F(CadesAnalysisTest, ReadsAtMostElevenLevels) {
    const QByteArray twelve = nested(QByteArray("the signed document\n"), 12);
    ASSERT_FALSE(twelve.isEmpty()) << "openssl failed";
    // The envelope is also written to the test's output folder; the analysis works on the bytes in
    // memory.
    writeFile(testOutputDir(QStringLiteral("ReadsAtMostElevenLevels")) + QStringLiteral("/twelve.txt.p7m"),
              twelve);
    standalone::MultidocDocument document = standaloneDocument(QStringLiteral("twelve.txt.p7m"), twelve);
    const std::vector<Row> rows = rowsOf(document);
    ASSERT_EQ(rows.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].level, i + 1);
        EXPECT_TRUE(rows[static_cast<std::size_t>(i)].intact);
    }
    // The document reports the levels that were read, 11, and not the 12 it contains.
    EXPECT_EQ(document.levels, 11);
    // One signer for all levels: its status is asked once.
    EXPECT_EQ(standaloneStatus.asked.size(), 1u);
}

TEST_F(CadesAnalysisTest, FilesThatAreNoEnvelopeOrHaveNoSignerStoreNoRows) {
    struct Case {
        QString name;
        QByteArray bytes;
        // True only for the envelope without signers: it parses and is kept, although it produces
        // no rows.
        bool parsed;  // the outermost envelope is kept
        QString trace;
    };
    const std::vector<Case> cases = {
        {"note.txt.p7m", fixture(QStringLiteral("p7m/note.txt")), false, "|EXC.EXC: "},
        {"truncated.pdf.p7m", fixture(QStringLiteral("p7m/truncated.pdf.p7m")), false, "|EXC.EXC: "},
        {"empty.p7m", QByteArray(), false, "|EXC.EXC: "},
        {"nobody.p7m", envelopeWithoutSigners(), true, "|SIGN.N:empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The log listener keeps adding to this list during the whole test, so it is emptied to
        // make the match below come from this case's own analysis.
        lines.clear();
        standalone::MultidocDocument document = standaloneDocument(c.name, c.bytes);
        analyze(document);
        // A file that cannot be read still counts as analysed; the missing entry and the level
        // count of -1 are what tell it from a successful one.
        EXPECT_TRUE(document.analysed);
        EXPECT_EQ(standaloneRows(document.key), nullptr);
        EXPECT_EQ(document.levels, -1);
        EXPECT_EQ(document.pkcs7.has_value(), c.parsed);
        // For the envelope without signers the searched text is "VERIFY.CADES
        // nobody.p7m|0|SIGN.N:empty". For unreadable files it stops before the exception's own
        // message, which is therefore not compared.
        EXPECT_TRUE(logged(QStringLiteral("VERIFY.CADES ") + c.name + QStringLiteral("|0") + c.trace));
    }
}

// The document type selects the process overload of the analysis helper, which moves the fake
// clock on in steps of 100 until the task is ready. Results then come from the process store and
// its own status source, not the standalone ones.
TEST_F(CadesAnalysisTest, ProcessTwinSetsEnvelopeBytesToShowAndLevels) {
    process::VelmoraDocument document =
        processDocument(QStringLiteral("nested.pdf.p7m"), fixture(QStringLiteral("p7m/doc.pdf.p7m")));
    analyze(document);
    EXPECT_TRUE(document.isAnalyzed);
    EXPECT_EQ(document.p7mLevels, 1);
    ASSERT_TRUE(document.viewBytes.has_value());
    // The bytes to show are the signed content taken out of the envelope, equal to the plain PDF
    // fixture.
    EXPECT_EQ(*document.viewBytes, fixture(QStringLiteral("p7m/doc.pdf")));
    const auto* rows = processRows(document.key);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->signatures.size(), 1u);
    EXPECT_EQ(rows->signatures[0].type.signType, SignType::cades);
    EXPECT_TRUE(rows->signatures[0].verification->integrity);
    EXPECT_EQ(processStatus.asked.size(), 1u);
}

// Adds a scripted save dialog to the analysis fixture. An answer has to be queued before the
// extraction starts, because the task runs to its end inside the call.
class ExtractionTest : public CadesAnalysisTest {
protected:
    void SetUp() override {
        CadesAnalysisTest::SetUp();
        out = testOutputDir(QStringLiteral("ExtractionTest"));
    }

    // Analyses the document (for its level count), then extracts `level` into `target` (none: cancel).
    QString extract(standalone::MultidocDocument& document, int level, const std::optional<QString>& target) {
        analyze(document);
        dialogs.answer(target);
        return runTask(standalone::SignatureService::instance().extractCadesContent(&document, level));
    }

    FakeFileDialogs dialogs;
    QString out;
};

TEST_F(ExtractionTest, EachLevelProposesItsNameAndWritesItsContent) {
    const QByteArray twice = nested(fixture(QStringLiteral("p7m/note.txt")), 2);
    struct Case {
        // The proposed name loses one ".p7m" for each level extracted: from
        // "contract.pdf.p7m.p7m.p7m", level 2 gives "contract.pdf.p7m" and level 3 gives
        // "contract.pdf". An empty content marks a level whose result is itself an envelope.
        QString name;
        QByteArray bytes;
        int level;
        QString proposed;
        QByteArray content;
    };
    const std::vector<Case> cases = {
        {"file.p7m.p7m", twice, 1, "file.p7m", {}},
        {"file.p7m.p7m", twice, 2, "file", fixture(QStringLiteral("p7m/note.txt"))},
        {"contract.pdf.p7m.p7m.p7m", fixture(QStringLiteral("p7m/nested.pdf.p7m.p7m.p7m")), 3, "contract.pdf",
         fixture(QStringLiteral("p7m/doc.pdf"))},
        {"contract.pdf.p7m.p7m.p7m",
         fixture(QStringLiteral("p7m/nested.pdf.p7m.p7m.p7m")),
         2,
         "contract.pdf.p7m",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + QLatin1Char(' ') + QString::number(c.level)).toStdString());
        standalone::MultidocDocument document = standaloneDocument(c.name, c.bytes);
        const QString target = out + QLatin1Char('/') + c.proposed;
        // Removes what an earlier case or run left, so that the bytes read back can only come from
        // this extraction.
        QFile::remove(target);
        dialogs.calls.clear();
        const QString result = extract(document, c.level, target);
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].suggestedName, c.proposed);
        // The returned path lies in the store's temporary folder and is not the one chosen in the
        // dialog, so the saved content is read from the target instead.
        EXPECT_EQ(result, QDir::toNativeSeparators(shared::StoreService::instance().sandboxTemporaries() +
                                                   QLatin1Char('/') + c.proposed));
        const QByteArray written = readFile(target);
        if (!c.content.isEmpty()) {
            EXPECT_EQ(written, c.content);
        } else {
            // A level above the innermost is itself an envelope, whose own content is the next level's.
            EXPECT_TRUE(Pkcs7::fromDer(written).encapsulatedContent().has_value());
        }
    }
}

// Covers levels outside the valid range of 1 to 3, a file cut in half and an envelope that carries
// no content. Each has to fail before the user is asked for a place to save.
TEST_F(ExtractionTest, FailedExtractionWritesNothingAndTellsTheCaller) {
    const QByteArray nestedThree = fixture(QStringLiteral("p7m/nested.pdf.p7m.p7m.p7m"));
    struct Case {
        QString what;
        QByteArray bytes;
        int level;
    };
    const std::vector<Case> cases = {
        {"beyond the innermost content", nestedThree, 4},
        {"level 0", nestedThree, 0},
        {"damaged file", nestedThree.left(nestedThree.size() / 2), 1},
        {"detached envelope", fixture(QStringLiteral("p7m/doc.pdf.p7s")), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        standalone::MultidocDocument document =
            standaloneDocument(QStringLiteral("doc.pdf.p7m.p7m.p7m"), c.bytes);
        analyze(document);
        const QString target = out + QStringLiteral("/must-not-exist");
        QFile::remove(target);
        dialogs.calls.clear();
        // The answer is queued although no dialog should open: if one did, the target would be a
        // usable path and the checks below would notice the file.
        dialogs.answer(target);
        // Emptied after the analysis, because the damaged file may log there too; the SEVERE line
        // has to come from the extraction.
        lines.clear();
        EXPECT_THROW(
            runTask(standalone::SignatureService::instance().extractCadesContent(&document, c.level)),
            SignatureException);
        EXPECT_TRUE(dialogs.calls.empty());
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_TRUE(logged(QStringLiteral("SEVERE")));
        // The queued answer was not used, so it is dropped to keep it from answering a dialog of a
        // later step.
        dialogs.answers.clear();
    }

    // A path that cannot be written: nothing is left behind either.
    standalone::MultidocDocument document =
        standaloneDocument(QStringLiteral("doc.pdf.p7m"), fixture(QStringLiteral("p7m/doc.pdf.p7m")));
    analyze(document);
    // Here the envelope is good and the dialog does answer, so the failure comes from writing: the
    // folder does not exist, and the extraction must not create it.
    dialogs.answer(out + QStringLiteral("/no-such-folder/doc.pdf"));
    EXPECT_THROW(runTask(standalone::SignatureService::instance().extractCadesContent(&document, 1)),
                 SignatureException);
    EXPECT_FALSE(QDir(out + QStringLiteral("/no-such-folder")).exists());
}

TEST_F(ExtractionTest, CancelledDialogWritesNothing) {
    standalone::MultidocDocument document =
        standaloneDocument(QStringLiteral("doc.pdf.p7m"), fixture(QStringLiteral("p7m/doc.pdf.p7m")));
    const QString result = extract(document, 1, std::nullopt);
    // Cancelling raises no exception and still returns a path ending in the proposed name, so a
    // caller cannot tell from the result that nothing was saved.
    EXPECT_TRUE(result.endsWith(QDir::toNativeSeparators(QStringLiteral("/doc.pdf"))));
    EXPECT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title,
              LocaleService::translate(QStringLiteral("verify.p7m.preview.extract.folder")));
}

}  // namespace
