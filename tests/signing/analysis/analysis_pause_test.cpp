// The analysis of a PDF of many signatures leaves the window's thread free, in both interfaces: the longest
// pause of the event loop while it runs, measured as the benchmarks measure it, stays far below the time
// the analysis takes. The PDF is made here: a one-page invoice signed 200 times, each signature in a
// revision of its own, by the simulator's test CA.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "signing/analysis/analysis_test_support.h"
#include "support/signing_test_support.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// SHA-256 that can be copied part way, so that each signature's digest costs only its own revision.
class RunningSha256 {
public:
    RunningSha256() : _context(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
        EVP_DigestInit_ex(_context.get(), EVP_sha256(), nullptr);
    }
    RunningSha256(const RunningSha256& other) : _context(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
        EVP_MD_CTX_copy_ex(_context.get(), other._context.get());
    }
    RunningSha256& operator=(const RunningSha256&) = delete;

    void update(QByteArrayView bytes) {
        EVP_DigestUpdate(_context.get(), bytes.data(), std::size_t(bytes.size()));
    }
    QByteArray finish() {
        QByteArray digest(EVP_MAX_MD_SIZE, '\0');
        unsigned int length = 0;
        EVP_DigestFinal_ex(_context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length);
        digest.resize(int(length));
        return digest;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> _context;
};

QByteArray number(qint64 value) {
    return QByteArray::number(value);
}

// A one-page invoice signed `count` times by `signer`, each signature an incremental update (its field and
// widget, the page with the widget, the form) as a PDF signer writes it.
QByteArray manySignatures(int count, const TestSigner& signer) {
    QByteArray pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::map<int, qint64> written;
    const auto object = [&](int id, const QByteArray& body) {
        written[id] = pdf.size();
        pdf += number(id) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray annots;
    QByteArray fields;
    const auto page = [&] {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
               "/Resources << /Font << /F1 5 0 R >> >>" +
               (annots.isEmpty() ? QByteArray() : " /Annots [" + annots.trimmed() + "]") + " >>";
    };
    const auto form = [&] { return "<< /Fields [" + fields.trimmed() + "] /SigFlags 3 >>"; };
    const QByteArray text = "BT /F1 18 Tf 72 760 Td (Invoice 2026-001 - Amount: 100 EUR) Tj ET";
    object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(3, page());
    object(4, "<< /Length " + number(text.size()) + " >>\nstream\n" + text + "\nendstream");
    object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    object(6, form());
    qint64 section = pdf.size();
    pdf += "xref\n0 7\n0000000000 65535 f \n";
    for (const auto& [id, at] : written) pdf += number(at).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + number(section) + "\n%%EOF\n";
    RunningSha256 signedSoFar;
    signedSoFar.update(pdf);
    const QByteArray rangePlaceholder = "/ByteRange [0 0 0 0]" + QByteArray(40, ' ');
    int next = 7;
    for (int i = 0; i < count; ++i) {
        const qint64 begin = pdf.size();
        const int sig = next++;
        const int field = next++;
        written.clear();
        object(sig, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached " +
                        rangePlaceholder + " /Contents <" + QByteArray(12000, '0') +
                        "> /M (D:20260305100000+01'00') /Name (Mario Rossi) >>");
        const int column = i % 10;
        const int row = i / 10;
        object(field, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature" + number(i + 1) + ") /V " +
                          number(sig) + " 0 R /Rect [" + number(40 + column * 50) + ' ' +
                          number(60 + row * 24) + ' ' + number(80 + column * 50) + ' ' +
                          number(76 + row * 24) + "] /P 3 0 R /F 132 >>");
        annots += ' ' + number(field) + " 0 R";
        fields += ' ' + number(field) + " 0 R";
        object(3, page());
        object(6, form());
        const qint64 table = pdf.size();
        pdf += "xref\n";
        for (const auto& [id, at] : written)
            pdf += number(id) + " 1\n" + number(at).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + number(next) + " /Root 1 0 R /Prev " + number(section) +
               " >>\nstartxref\n" + number(table) + "\n%%EOF\n";
        section = table;
        // The byte ranges around this signature's /Contents, then its CMS over them.
        const qint64 open = pdf.indexOf("/Contents <", begin) + 10;
        const qint64 close = pdf.indexOf('>', open) + 1;
        const QByteArray range =
            "/ByteRange [0 " + number(open) + ' ' + number(close) + ' ' + number(pdf.size() - close) + ']';
        pdf.replace(pdf.indexOf(rangePlaceholder, begin), range.size(), range);
        RunningSha256 digest(signedSoFar);
        digest.update(QByteArrayView(pdf).sliced(begin, open - begin));
        digest.update(QByteArrayView(pdf).sliced(close));
        const QByteArray cms = signer.sign(digest.finish()).toHex();
        pdf.replace(open + 1, cms.size(), cms);
        signedSoFar.update(QByteArrayView(pdf).sliced(begin));
    }
    return pdf;
}

// The longest pause of this thread's event loop while `done` is false, as the benchmarks measure it: a
// precise 2 ms timer marks every turn of the loop in which timers are handled, and the longest gap between
// two marks is the longest time the loop could not answer. `turn` runs at each turn (a fake clock moved on).
class LoopPauses {
public:
    LoopPauses() {
        _tick.setTimerType(Qt::PreciseTimer);
        _tick.setInterval(2);
        QObject::connect(&_tick, &QTimer::timeout, [this] { mark(); });
        _clock.start();
        _tick.start();
    }

    template <typename Done, typename Turn>
    void turnUntil(Done&& done, Turn&& turn) {
        while (!done()) {
            turn();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        mark();
        _tick.stop();
    }

    double longestMs() const { return double(_longest) / 1e6; }
    double elapsedMs() const { return double(_clock.nsecsElapsed()) / 1e6; }

private:
    void mark() {
        const qint64 now = _clock.nsecsElapsed();
        _longest = std::max(_longest, now - _last);
        _last = now;
    }

    QTimer _tick;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

// The invoice signed 200 times, made once for the tests of this file.
const QByteArray& twoHundredSignatures() {
    static const TestSigner signer;
    static const QByteArray pdf = manySignatures(200, signer);
    return pdf;
}

class AnalysisPauseTest : public AnalysisTest {};

TEST_F(AnalysisPauseTest, ManySignaturesLeaveTheWindowsThreadFree) {
    const QByteArray& pdf = twoHundredSignatures();
    // The longest pause must be a small part of the analysis's time, whatever the machine's speed (a
    // sanitizer build or a loaded machine stretches both): with the analysis on the window's thread it is
    // nearly all of it. The pause's own goal in milliseconds is the benchmark's.

    standalone::MultidocDocument standaloneFile = standaloneDocument(QStringLiteral("many.pdf"), pdf);
    LoopPauses standalonePauses;
    auto standaloneTask = standalone::SignatureService::instance().analyze(&standaloneFile);
    standalonePauses.turnUntil([&] { return standaloneTask.isReady(); }, [] {});
    const auto* standaloneResult = standaloneRows(standaloneFile.key);
    ASSERT_NE(standaloneResult, nullptr);
    ASSERT_EQ(standaloneResult->signatures.size(), 200u);
    for (const auto& row : standaloneResult->signatures)
        EXPECT_TRUE(row.verification->integrity) << row.name.toStdString();
    EXPECT_LT(standalonePauses.longestMs(), standalonePauses.elapsedMs() / 2)
        << "the analysis took " << standalonePauses.elapsedMs() << " ms";

    process::VelmoraDocument processFile = processDocument(QStringLiteral("many.pdf"), pdf);
    LoopPauses processPauses;
    auto processTask = process::SignatureService::instance().analyze(&processFile);
    processPauses.turnUntil([&] { return processTask.isReady(); }, [&] { clock.advance(100); });
    const auto* processResult = processRows(processFile.key);
    ASSERT_NE(processResult, nullptr);
    ASSERT_EQ(processResult->signatures.size(), 200u);
    for (const auto& row : processResult->signatures)
        EXPECT_TRUE(row.verification->integrity) << row.name.toStdString();
    EXPECT_LT(processPauses.longestMs(), processPauses.elapsedMs() / 2)
        << "the analysis took " << processPauses.elapsedMs() << " ms";
}

// The process twin logs a line at each step of each signature: each line is bounded (the trace's head and
// that signature's part), the whole trace is written once, when every row is made, so the log grows with the
// signatures and not with their square; the line keys stay.
TEST_F(AnalysisPauseTest, TheProcessLogOfManySignaturesGrowsWithThemNotWithTheirSquare) {
    process::VelmoraDocument document = processDocument(QStringLiteral("many.pdf"), twoHundredSignatures());
    auto task = process::SignatureService::instance().analyze(&document);
    while (!task.isReady()) {
        clock.advance(100);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    ASSERT_NE(processRows(document.key), nullptr);

    const QString head = QStringLiteral("VERIFY.PADES many.pdf|0|N:200|SIGN.N:200|0|200");
    std::map<int, std::vector<QString>> byStep;
    qsizetype bytes = 0;
    static const QRegularExpression key(QStringLiteral("ANALYZING\\.ANALYZE\\.PADES\\.(\\d+): (.*)$"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = key.match(line);
        if (!match.hasMatch()) continue;
        byStep[match.captured(1).toInt()].push_back(match.captured(2));
        bytes += line.size();
    }
    for (const int step : {3, 4, 5}) {
        ASSERT_EQ(byStep[step].size(), 200u) << step;
        for (const QString& text : byStep[step]) {
            EXPECT_LT(text.size(), 200) << text.toStdString();
            EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        }
    }
    EXPECT_TRUE(byStep[3][199].startsWith(head + QStringLiteral("|...|Signature200|REASON:|MILLS:")))
        << byStep[3][199].toStdString();
    EXPECT_TRUE(byStep[5][0].startsWith(head + QStringLiteral("|Signature1|REASON:|ADDED|MILLS:")))
        << byStep[5][0].toStdString();
    // The whole trace, once: every signature in order, then the counts.
    ASSERT_EQ(byStep[6].size(), 1u);
    const QString& whole = byStep[6][0];
    EXPECT_TRUE(whole.startsWith(head + QStringLiteral("|Signature1|REASON:|ADDED|Signature2|")));
    EXPECT_TRUE(whole.contains(QStringLiteral("|Signature200|REASON:|ADDED|ANALIZED|MILLS:")));
    EXPECT_TRUE(whole.endsWith(QStringLiteral(" | 200 | 200")));
    ASSERT_EQ(byStep[7].size(), 1u);
    EXPECT_TRUE(byStep[7][0].startsWith(head + QStringLiteral("|...|ANALIZED|MILLS:")));
    for (const int step : {1, 2}) EXPECT_EQ(byStep[step].size(), 1u) << step;
    // Three bounded lines a signature and the whole trace once: some 550 bytes a signature. A line per step
    // with the trace so far would be 8 times as much for these 200 signatures (and 24 times for 600).
    EXPECT_LT(bytes, 200 * 1000);
}

}  // namespace
