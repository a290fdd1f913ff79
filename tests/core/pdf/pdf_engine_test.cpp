// The PDF engine against pdfinfo on the rotation fixtures and a 300-page file; damaged and
// password-protected files end the opening call with an error; parts of pages and dropped calls.
#include "core/pdf/pdf_engine.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/test_env.h"

using namespace velmora;

namespace {

QByteArray fixture(const QString& name) {
    return test::readFile(test::fixturePath("pdf/" + name));
}

std::shared_ptr<PdfEngineDocument> open(const QByteArray& bytes) {
    return test::runTask(PdfEngine::instance().open(bytes, QStringLiteral("test")));
}

// pdfinfo's pages: size of the unrotated (cropped) page and the page's rotation.
QList<PdfPageInfo> pdfinfoPages(const QString& path) {
    QProcess process;
    process.start("pdfinfo", {"-f", "1", "-l", "100000", path});
    EXPECT_TRUE(process.waitForFinished(60000));
    static const QRegularExpression sizeLine(R"(^Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts)");
    static const QRegularExpression rotLine(R"(^Page\s+(\d+) rot:\s+(-?\d+))");
    QList<PdfPageInfo> pages;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        if (const auto m = sizeLine.match(line); m.hasMatch())
            pages << PdfPageInfo{m.captured(1).toInt(),
                                 QSizeF(m.captured(2).toDouble(), m.captured(3).toDouble())};
        if (const auto m = rotLine.match(line); m.hasMatch()) {
            PdfPageInfo& page = pages.last();
            page.rotation = ((m.captured(2).toInt() % 360) + 360) % 360;
            if (page.rotation == 90 || page.rotation == 270) page.size.transpose();
        }
    }
    return pages;
}

TEST(PdfEngine, PagesSizesAndRotationsAreThoseOfPdfinfo) {
    for (const char* name :
         {"minimal-1.4-classic-xref.pdf", "rotate-90.pdf", "rotate-180.pdf", "rotate-270.pdf",
          "inherited-rotate.pdf", "pages-300.pdf", "mixed-page-sizes.pdf"}) {
        const QList<PdfPageInfo> expected = pdfinfoPages(test::fixturePath(QStringLiteral("pdf/") + name));
        ASSERT_FALSE(expected.isEmpty()) << name;
        const auto doc = open(fixture(name));
        const PdfDocumentInfo& info = *doc->info();
        // Opened reading page 1 only, the rest read afterwards: the same pages.
        const auto firstOnly = test::runTask(
            PdfEngine::instance().open(fixture(name), QStringLiteral("test"), {}, PdfPageSizes::firstPage));
        ASSERT_EQ(firstOnly->info()->pageCount(), expected.size()) << name;
        EXPECT_EQ(firstOnly->info()->pages[0], info.pages[0]) << name;
        EXPECT_EQ(firstOnly->info()->allSizesKnown(), expected.size() == 1) << name;
        const auto completed = test::runTask(firstOnly->readPageSizes());
        ASSERT_TRUE(completed) << name;
        EXPECT_EQ(completed->pages, info.pages) << name;
        // Read again, every size known: the document keeps its information (none was given away).
        ASSERT_TRUE(firstOnly->info()) << name;
        EXPECT_EQ(test::runTask(firstOnly->readPageSizes())->pages, info.pages) << name;
        ASSERT_TRUE(firstOnly->info()) << name;
        EXPECT_EQ(completed->sourceName, "test");
        ASSERT_EQ(info.pageCount(), expected.size()) << name;
        EXPECT_EQ(info.sourceName, "test");
        for (int i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(info.pages[i].number, i + 1);
            EXPECT_EQ(info.pages[i].rotation, expected[i].rotation) << name << " page " << i + 1;
            // pdfinfo prints at most three decimals.
            EXPECT_NEAR(info.pages[i].size.width(), expected[i].size.width(), 0.001)
                << name << " page " << i + 1;
            EXPECT_NEAR(info.pages[i].size.height(), expected[i].size.height(), 0.001)
                << name << " page " << i + 1;
        }
    }
    // The rotations the fixtures were made with, so the comparison above is not between two blanks.
    EXPECT_EQ(open(fixture("rotate-270.pdf"))->info()->pages[0].rotation, 270);
    EXPECT_EQ(open(fixture("inherited-rotate.pdf"))->info()->pages[2].rotation, 270);
}

TEST(PdfEngine, DamagedAndLockedFilesFailTheOpeningCall) {
    QTemporaryDir dir;
    const QString locked = dir.filePath("locked.pdf");
    QProcess qpdf;
    qpdf.start("qpdf", {"--encrypt", "user-secret", "owner-secret", "256", "--",
                        test::fixturePath("pdf/minimal-1.4-classic-xref.pdf"), locked});
    ASSERT_TRUE(qpdf.waitForFinished(60000));
    ASSERT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardError().toStdString();

    const QByteArray valid = fixture("minimal-1.4-classic-xref.pdf");
    const QList<QPair<QByteArray, QString>> cases{
        {fixture("truncated.pdf"), "PDF.DAMAGED"},
        {valid.left(valid.size() / 2), "PDF.DAMAGED"},
        {QByteArray(), "PDF.DAMAGED"},
        {QByteArray("not a pdf at all"), "PDF.DAMAGED"},
        {test::readFile(locked), "PDF.PASSWORD"},
    };
    for (const auto& [bytes, code] : cases) {
        QElapsedTimer clock;
        clock.start();
        try {
            open(bytes);
            ADD_FAILURE() << "opened " << code.toStdString();
        } catch (const PdfEngineException& e) {
            EXPECT_EQ(e.code(), code);
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_LT(clock.elapsed(), 30000);
    }
    // A later page that cannot be read fails the opening, or, when only page 1 was read, the reading
    // of the other pages.
    QByteArray badPage2 = valid;
    badPage2.replace("/Kids [3 0 R] /Count 1", "/Kids [3 0 R 9 0 R] /Count 2");
    EXPECT_THROW(open(badPage2), PdfEngineException);
    const auto firstOnly =
        test::runTask(PdfEngine::instance().open(badPage2, {}, {}, PdfPageSizes::firstPage));
    try {
        test::runTask(firstOnly->readPageSizes());
        ADD_FAILURE() << "read a page that is not there";
    } catch (const PdfEngineException& e) {
        EXPECT_EQ(e.code(), "PDF.DAMAGED");
        EXPECT_EQ(e.message(), "Page 2 of the document cannot be read");
    }
    // A file whose owner password only restricts changes opens, with its permissions.
    const auto restricted = open(fixture("encrypted-owner-only-aes256.pdf"));
    EXPECT_FALSE(restricted->info()->permissions.change);
    EXPECT_TRUE(open(valid)->info()->permissions.change);
}

TEST(PdfEngine, DrawsPagesAndPartsOfPagesAlike) {
    const auto doc = open(fixture("rotate-90.pdf"));
    const QImage whole = test::runTask(doc->render(PdfRenderRequest(1, 2.0)));
    // Drawn as shown: the page turned by 90 degrees is landscape.
    EXPECT_NEAR(whole.width(), 842 * 2, 2);
    EXPECT_NEAR(whole.height(), 595 * 2, 2);
    const QRect part(300, 200, 400, 300);
    const QImage piece = test::runTask(doc->render(PdfRenderRequest(1, 2.0, part)));
    ASSERT_EQ(piece.size(), part.size());
    int differing = 0;
    for (int y = 0; y < part.height(); y += 3)
        for (int x = 0; x < part.width(); x += 3)
            if (piece.pixel(x, y) != whole.pixel(part.x() + x, part.y() + y)) ++differing;
    EXPECT_LT(differing, 50);
    EXPECT_FALSE(whole.isNull());

    try {
        test::runTask(doc->render(PdfRenderRequest(3)));
        ADD_FAILURE() << "drew page 3 of 2";
    } catch (const PdfEngineException& e) {
        EXPECT_EQ(e.code(), "PDF.PAGE");
    }
}

TEST(PdfEngine, DropsCallsCancelledBeforeTheyRun) {
    const auto doc = open(fixture("pages-300.pdf"));
    auto cancelled = std::make_shared<std::atomic_bool>(true);
    // The reading of the page sizes stops at its next page.
    const auto firstOnly =
        test::runTask(PdfEngine::instance().open(fixture("pages-300.pdf"), {}, {}, PdfPageSizes::firstPage));
    EXPECT_EQ(test::runTask(firstOnly->readPageSizes(cancelled)), nullptr);
    const quint64 before = PdfEngine::instance().callCount();
    EXPECT_TRUE(test::runTask(doc->render(PdfRenderRequest(1), cancelled)).isNull());
    EXPECT_EQ(PdfEngine::instance().callCount(), before);
    EXPECT_FALSE(test::runTask(doc->render(PdfRenderRequest(2, 0.5))).isNull());
    EXPECT_EQ(PdfEngine::instance().callCount(), before + 1);
}

}  // namespace
