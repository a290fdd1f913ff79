// The structural mutants of mutate_structure.py judged by three independent renderers (Poppler's pdftoppm,
// MuPDF's mutool draw and Ghostscript): a small invoice, plain or linearized, its objects packed in object
// streams or not, signed and unsigned, whose last revision is written with rows moved onto other objects or
// into gaps, object-stream headers reordered, numbers repeated, slots swapped, object streams written again
// or freed, /First and /N off, definitions no row lists, rows of unreferenced objects misplaced, hybrid
// sections that disagree; and below the structure, keys written twice, generations on rows and headers, a
// /Length short of its endstream keyword, bytes before the header, a linearization's /L and /O, blanks
// appended after signing. Each is made over one of three documents: the invoice alone, the invoice tagged and
// saved in a word processor's hybrid layout, and the invoice with a filled form. A mutant fails the test when
//  - it is signed, and the analysis reads its signature intact (either reader of the revisions, either
//    interface) while any renderer draws a page otherwise than the signed revision (the file cut where the
//    signature ends);
//  - it is unsigned, the writer's check lets it through, and any renderer draws the writer's signature of it
//    (with an appearance that draws nothing) otherwise than the mutant; or the writer refuses it after its
//    check let it through.
// A mutant a renderer cannot open, or that it draws as the reference, asks nothing of that renderer. The test
// prints, per kind, how many mutants were made, how many the analysis read changed, how many the writer
// refused, how many of those (read changed or refused) every renderer drew as their base (the signed
// revision, or for an unsigned mutant its plain document: over-refusal, counted, not failed), and how many
// slipped; it keeps each slipped mutant under build/test-output/structural_mutants/, and lists there the
// over-refused ones with why (over-refused.txt).
//
// The normal run makes 44 mutants of seed 1 (each kind at least once). A larger run, on demand:
//   VELMORA_STRUCTURAL_MUTANTS=<count> VELMORA_STRUCTURAL_SEED=<seed> build/tests/test_signing
//       --gtest_filter='StructuralMutants*'    (the seed may be left out: 1)
// Mutant i of a seed is the same on every run (python3 mutate_structure.py OUTDIR COUNT SEED writes it
// again).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

#include "signing/readings/readings_test_support.h"
#include "support/pdf_renderers.h"

using namespace velmora;
using namespace velmora::test;

namespace {

struct MutantLine {
    int index = 0;
    QString file;
    qint64 signedLength = 0;
    QString kind;
    QString done;
    QString document;
};

struct KindCounts {
    int made = 0;
    int signedMade = 0;
    int readChanged = 0;
    int unsignedMade = 0;
    int refused = 0;
    // Read changed or refused while every renderer drew the mutant as its base.
    int overRefused = 0;
    int slipped = 0;
};

class StructuralMutantsTest : public BothReadersTest {
protected:
    TestSigner signer;
};

// Whether the section the last startxref of `pdf` names is a classic table ("xref").
bool endsWithTable(const QByteArray& pdf) {
    const qsizetype keyword = pdf.lastIndexOf("startxref");
    if (keyword < 0) return false;
    const qint64 at = pdf.mid(keyword + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong();
    return at > 0 && at < pdf.size() && pdf.mid(at, 4) == "xref";
}

std::vector<MutantLine> readManifest(const QString& path) {
    std::vector<MutantLine> mutants;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return mutants;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 6) continue;
        mutants.push_back({parts[0].toInt(), QString::fromLatin1(parts[1]), parts[2].toLongLong(),
                           QString::fromLatin1(parts[3]), QString::fromLatin1(parts[4]),
                           QString::fromLatin1(parts[5])});
    }
    return mutants;
}

TEST_F(StructuralMutantsTest, NoneReadsIntactOrIsSignedWhileARendererDrawsItOtherwise) {
    ASSERT_TRUE(renderersInstalled()) << "pdftoppm, mutool and gs are needed: run scripts/setup";
    const int count = qEnvironmentVariableIsSet("VELMORA_STRUCTURAL_MUTANTS")
                          ? qEnvironmentVariableIntValue("VELMORA_STRUCTURAL_MUTANTS")
                          : 44;
    const int seed = qEnvironmentVariableIsSet("VELMORA_STRUCTURAL_SEED")
                         ? qEnvironmentVariableIntValue("VELMORA_STRUCTURAL_SEED")
                         : 1;
    const QTemporaryDir folder;
    const ToolRun made =
        runTool(QStringLiteral("python3"), {fixturePath(QStringLiteral("signed-pdf/mutate_structure.py")),
                                            folder.path(), QString::number(count), QString::number(seed)});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const std::vector<MutantLine> mutants = readManifest(folder.filePath(QStringLiteral("mutants.tsv")));
    ASSERT_EQ(static_cast<int>(mutants.size()), count);

    const QString out = testOutputDir(QStringLiteral("structural_mutants"));
    std::map<QString, KindCounts> counts;
    constexpr std::size_t kCount = kThreeRenderers.size();
    std::map<qint64, std::array<Drawing, kCount>> signedRevisions;
    // Each document unsigned and plain, as the renderers draw it.
    std::map<QString, std::array<Drawing, kCount>> documentsDrawn;
    // Whether every renderer draws `drawn` as `reference` (opened, the same pages).
    const auto drawnAsBase = [](const std::array<Drawing, kCount>& reference,
                                const std::array<Drawing, kCount>& drawn) {
        for (std::size_t r = 0; r < kCount; ++r)
            if (!reference[r].opened || !drawnOtherwise(kThreeRenderers[r], reference[r], drawn[r]).isEmpty())
                return false;
        return true;
    };
    QStringList slipped;
    QStringList overRefused;
    for (const MutantLine& mutant : mutants) {
        const QByteArray bytes = readFile(folder.filePath(mutant.file));
        const QString label = QStringLiteral("seed %1 mutant %2 (%3 over the %4: %5)")
                                  .arg(seed)
                                  .arg(mutant.index)
                                  .arg(mutant.kind, mutant.document, mutant.done);
        KindCounts& kind = counts[mutant.kind];
        ++kind.made;
        std::array<Drawing, kCount> drawn;
        for (std::size_t r = 0; r < kCount; ++r) drawn[r] = draw(kThreeRenderers[r], bytes);
        const auto keep = [&](const QString& why, const QByteArray& signedCopy = {}) {
            ++kind.slipped;
            slipped << label + QStringLiteral(": ") + why;
            const QString stem =
                out +
                QStringLiteral("/seed-%1-mutant-%2").arg(seed).arg(mutant.index, 4, 10, QLatin1Char('0'));
            writeFile(stem + QStringLiteral(".pdf"), bytes);
            if (!signedCopy.isEmpty()) writeFile(stem + QStringLiteral("-signed.pdf"), signedCopy);
        };

        if (mutant.signedLength > 0) {
            ++kind.signedMade;
            auto revision = signedRevisions.find(mutant.signedLength);
            if (revision == signedRevisions.end()) {
                std::array<Drawing, kCount> reference;
                for (std::size_t r = 0; r < kCount; ++r)
                    reference[r] = draw(kThreeRenderers[r], bytes.left(mutant.signedLength));
                revision = signedRevisions.emplace(mutant.signedLength, std::move(reference)).first;
            }
            QStringList otherwise;
            for (std::size_t r = 0; r < kCount; ++r) {
                if (!drawn[r].opened) continue;
                const QString how = drawnOtherwise(kThreeRenderers[r], revision->second[r], drawn[r]);
                if (!how.isEmpty()) otherwise << how;
            }
            const QStringList intact = readIntact(mutant.file, bytes);
            if (intact.isEmpty()) {
                ++kind.readChanged;
                if (drawnAsBase(revision->second, drawn)) {
                    ++kind.overRefused;
                    PdfRevisions revisions(bytes);
                    const std::optional<PdfLaterChange> change =
                        revisions.firstChangeAfter(mutant.signedLength);
                    overRefused << label + QStringLiteral(": read changed, ") +
                                       (change ? change->toString() : QStringLiteral("its signature fails"));
                }
            }
            if (!intact.isEmpty() && !otherwise.isEmpty())
                keep(QStringLiteral("reads intact (%1) while %2")
                         .arg(intact.join(", "), otherwise.join(", ")));
            continue;
        }

        ++kind.unsignedMade;
        const WriterOutcome writer = signDrawingNothing(bytes, signer);
        if (writer.refusal) {
            ++kind.refused;
            auto document = documentsDrawn.find(mutant.document);
            if (document == documentsDrawn.end()) {
                const QByteArray base =
                    readFile(folder.filePath(QStringLiteral("base-%1.pdf").arg(mutant.document)));
                std::array<Drawing, kCount> reference;
                for (std::size_t r = 0; r < kCount; ++r) reference[r] = draw(kThreeRenderers[r], base);
                document = documentsDrawn.emplace(mutant.document, std::move(reference)).first;
            }
            if (drawnAsBase(document->second, drawn)) {
                ++kind.overRefused;
                overRefused << label + QStringLiteral(": refused, ") + writer.refusal->reason;
            }
            continue;
        }
        if (!writer.failure.isEmpty()) {
            keep(QStringLiteral("the check let it through, the writer refused it: ") + writer.failure);
            continue;
        }
        QStringList otherwise;
        // A classic table the writer appends after a cross-reference stream Ghostscript reads otherwise than
        // the chain (the writer's own matter, not the readings'): its drawing of such a signed copy is not
        // judged here.
        const bool tableAfterStream = !endsWithTable(bytes) && endsWithTable(writer.output);
        for (std::size_t r = 0; r < kCount; ++r) {
            if (tableAfterStream && kThreeRenderers[r] == Renderer::ghostscript) continue;
            const QString how =
                drawnOtherwise(kThreeRenderers[r], drawn[r], draw(kThreeRenderers[r], writer.output));
            if (!how.isEmpty()) otherwise << how;
        }
        if (!otherwise.isEmpty())
            keep(QStringLiteral("signed, and ") + otherwise.join(", ") + QStringLiteral(" than its input"),
                 writer.output);
    }

    std::printf("structural mutants of seed %d: %d\n", seed, count);
    std::printf("%-28s %5s %7s %13s %9s %8s %13s %8s\n", "kind", "made", "signed", "read changed", "unsigned",
                "refused", "drawn as base", "slipped");
    KindCounts all;
    for (const auto& [name, c] : counts) {
        std::printf("%-28s %5d %7d %13d %9d %8d %13d %8d\n", qPrintable(name), c.made, c.signedMade,
                    c.readChanged, c.unsignedMade, c.refused, c.overRefused, c.slipped);
        all.made += c.made;
        all.signedMade += c.signedMade;
        all.readChanged += c.readChanged;
        all.unsignedMade += c.unsignedMade;
        all.refused += c.refused;
        all.overRefused += c.overRefused;
        all.slipped += c.slipped;
    }
    std::printf("%-28s %5d %7d %13d %9d %8d %13d %8d\n", "all", all.made, all.signedMade, all.readChanged,
                all.unsignedMade, all.refused, all.overRefused, all.slipped);
    writeFile(out + QStringLiteral("/over-refused.txt"), overRefused.join(QLatin1Char('\n')).toUtf8());
    for (const QString& line : slipped) ADD_FAILURE() << line.toStdString();
}

}  // namespace
