// The structural mutants of mutate_structure.py judged by two independent renderers (Poppler's pdftoppm and
// MuPDF's mutool draw): a small invoice, signed and unsigned, whose last revision is written with rows moved
// onto other objects or into gaps, object-stream headers reordered, numbers repeated, slots swapped, object
// streams written again or freed, /First and /N off, definitions no row lists, rows of unreferenced objects
// misplaced, hybrid sections that disagree. A mutant fails the test when
//  - it is signed, and the analysis reads its signature intact (either reader of the revisions, either
//    interface) while either renderer draws a page otherwise than the signed revision (the file cut where the
//    signature ends);
//  - it is unsigned, the writer's check lets it through, and either renderer draws the writer's signature of
//  it
//    (with an appearance that draws nothing) otherwise than the mutant; or the writer refuses it after its
//    check let it through.
// A mutant a renderer cannot open, or that it draws as the reference, asks nothing of that renderer. The test
// prints, per kind, how many mutants were made, how many the analysis read changed, how many the writer
// refused and how many slipped, and keeps each slipped mutant under build/test-output/structural_mutants/.
//
// The normal run makes 40 mutants of seed 1. A larger run, on demand:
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
};

struct KindCounts {
    int made = 0;
    int signedMade = 0;
    int readChanged = 0;
    int unsignedMade = 0;
    int refused = 0;
    int slipped = 0;
};

class StructuralMutantsTest : public BothReadersTest {
protected:
    TestSigner signer;
};

std::vector<MutantLine> readManifest(const QString& path) {
    std::vector<MutantLine> mutants;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return mutants;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 5) continue;
        mutants.push_back({parts[0].toInt(), QString::fromLatin1(parts[1]), parts[2].toLongLong(),
                           QString::fromLatin1(parts[3]), QString::fromLatin1(parts[4])});
    }
    return mutants;
}

TEST_F(StructuralMutantsTest, NoneReadsIntactOrIsSignedWhileARendererDrawsItOtherwise) {
    ASSERT_TRUE(renderersInstalled()) << "pdftoppm and mutool are needed: run scripts/setup";
    const int count = qEnvironmentVariableIsSet("VELMORA_STRUCTURAL_MUTANTS")
                          ? qEnvironmentVariableIntValue("VELMORA_STRUCTURAL_MUTANTS")
                          : 40;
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
    std::map<qint64, std::array<Drawing, 2>> signedRevisions;
    QStringList slipped;
    for (const MutantLine& mutant : mutants) {
        const QByteArray bytes = readFile(folder.filePath(mutant.file));
        const QString label = QStringLiteral("seed %1 mutant %2 (%3: %4)")
                                  .arg(seed)
                                  .arg(mutant.index)
                                  .arg(mutant.kind, mutant.done);
        KindCounts& kind = counts[mutant.kind];
        ++kind.made;
        std::array<Drawing, 2> drawn;
        for (std::size_t r = 0; r < kRenderers.size(); ++r) drawn[r] = draw(kRenderers[r], bytes);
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
                std::array<Drawing, 2> reference;
                for (std::size_t r = 0; r < kRenderers.size(); ++r)
                    reference[r] = draw(kRenderers[r], bytes.left(mutant.signedLength));
                revision = signedRevisions.emplace(mutant.signedLength, std::move(reference)).first;
            }
            QStringList otherwise;
            for (std::size_t r = 0; r < kRenderers.size(); ++r) {
                if (!drawn[r].opened) continue;
                const QString how = drawnOtherwise(kRenderers[r], revision->second[r], drawn[r]);
                if (!how.isEmpty()) otherwise << how;
            }
            const QStringList intact = readIntact(mutant.file, bytes);
            if (intact.isEmpty()) ++kind.readChanged;
            if (!intact.isEmpty() && !otherwise.isEmpty())
                keep(QStringLiteral("reads intact (%1) while %2")
                         .arg(intact.join(", "), otherwise.join(", ")));
            continue;
        }

        ++kind.unsignedMade;
        const WriterOutcome writer = signDrawingNothing(bytes, signer);
        if (writer.refusal) {
            ++kind.refused;
            continue;
        }
        if (!writer.failure.isEmpty()) {
            keep(QStringLiteral("the check let it through, the writer refused it: ") + writer.failure);
            continue;
        }
        QStringList otherwise;
        for (std::size_t r = 0; r < kRenderers.size(); ++r) {
            const QString how = drawnOtherwise(kRenderers[r], drawn[r], draw(kRenderers[r], writer.output));
            if (!how.isEmpty()) otherwise << how;
        }
        if (!otherwise.isEmpty())
            keep(QStringLiteral("signed, and ") + otherwise.join(", ") + QStringLiteral(" than its input"),
                 writer.output);
    }

    std::printf("structural mutants of seed %d: %d\n", seed, count);
    std::printf("%-28s %5s %7s %13s %9s %8s %8s\n", "kind", "made", "signed", "read changed", "unsigned",
                "refused", "slipped");
    KindCounts all;
    for (const auto& [name, c] : counts) {
        std::printf("%-28s %5d %7d %13d %9d %8d %8d\n", qPrintable(name), c.made, c.signedMade, c.readChanged,
                    c.unsignedMade, c.refused, c.slipped);
        all.made += c.made;
        all.signedMade += c.signedMade;
        all.readChanged += c.readChanged;
        all.unsignedMade += c.unsignedMade;
        all.refused += c.refused;
        all.slipped += c.slipped;
    }
    std::printf("%-28s %5d %7d %13d %9d %8d %8d\n", "all", all.made, all.signedMade, all.readChanged,
                all.unsignedMade, all.refused, all.slipped);
    for (const QString& line : slipped) ADD_FAILURE() << line.toStdString();
}

}  // namespace
