// The signature appearance composer: every layout drawn to PNG under build/test-output, and checks of
// where image and text land (not pixel equality).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "model/presets/standalone/signature_preference.h"
#include "support/fake_clock.h"
#include "support/image_ink.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "workspace_model/presets/font_img_text.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// Image and text get different colours so that each can be located by itself in the composed
// picture.
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;

using test::encodeImage;
using test::inkBox;
// Handed to inkBox to choose whose ink is measured.
bool (*const isRed)(QRgb) = test::isRedInk;
bool (*const isBlue)(QRgb) = test::isBlueInk;

// A picture filled with red, so its ink shows where the composer put it.
QByteArray redImage(int width, int height, const char* format = "PNG") {
    return test::solidImage(width, height, kRed, format);
}

QImage decode(const QByteArray& bytes) {
    return test::decodeArgb(bytes);
}

// Rows holding blue ink in column x.
int inkRowsInColumn(const QImage& image, int x) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) rows += isBlue(image.pixel(x, y)) ? 1 : 0;
    return rows;
}

// Holds a signature preference with fixed texts and colours, a clock that stands still and the log
// lines written during the test. The tests change single fields of the preference and compose
// again.
class SignatureComposerTest : public test::ServicesTest {
protected:
    // The base class is set up first, then the clock, so the date put in for %d is the same on
    // every run.
    void SetUp() override {
        ServicesTest::SetUp();
        clock.install();
        // Keeps each record in its formatted form, so tests can search for the level and the
        // message in one string.
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        preference = std::make_shared<SignaturePreference>();
        preference->name = QStringLiteral("Mario");
        preference->surname = QStringLiteral("Rossi");
        preference->signerName = QStringLiteral("Mario Rossi");
        preference->textPattern = QStringLiteral("Firmato da %n %s il %d");
        preference->datePattern = QStringLiteral("dd-MM-yyyy");
        preference->fontFamily = QStringLiteral("Nanum");
        preference->textColor = kBlue;
        preference->graphicColor = kRed;
    }

    // Runs the composing task to its end and decodes the PNG it answers. With a name given, the
    // bytes are written out before decoding, so the file is there to look at even when the picture
    // is wrong.
    QImage compose(SignatureLayout layout, const QString& saveAs = QString()) {
        const QByteArray bytes = test::runTask(preference->createCompleteSignatureImage(layout));
        if (!saveAs.isEmpty())
            test::writeFile(test::testOutputDir(QStringLiteral("SignatureComposer")) + "/" + saveAs + ".png",
                            bytes);
        return decode(bytes);
    }

    test::FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(10, 0))};
    QStringList lines;
    std::shared_ptr<SignaturePreference> preference;
};

// The checks use the boxes of red and blue ink, since exact pixels depend on how the fonts are
// drawn.
TEST_F(SignatureComposerTest, EveryLayoutPlacesImageAndText) {
    preference->uploadedImage = redImage(300, 120);
    const QImage left = compose(SignatureLayout::LEFT, "upload-LEFT");
    const QImage right = compose(SignatureLayout::RIGHT, "upload-RIGHT");
    const QImage top = compose(SignatureLayout::TOP, "upload-TOP");
    const QImage bottom = compose(SignatureLayout::BOTTOM, "upload-BOTTOM");
    const QImage text = compose(SignatureLayout::TEXT, "upload-TEXT");

    // LEFT: the image at the left edge, the text block to its right.
    QRect image = inkBox(left, isRed);
    QRect ink = inkBox(left, isBlue);
    // The upload keeps its own size; it is not scaled to fit the text.
    EXPECT_EQ(image.size(), QSize(300, 120));
    EXPECT_EQ(image.left(), 0);
    EXPECT_GE(ink.left(), 300);
    EXPECT_GT(left.width(), 300);

    // RIGHT: the text block right-aligned against the image, which touches the right edge.
    image = inkBox(right, isRed);
    ink = inkBox(right, isBlue);
    EXPECT_EQ(image.size(), QSize(300, 120));
    EXPECT_EQ(image.right(), right.width() - 1);
    EXPECT_LT(ink.right(), image.left());
    // Without this bound, text aligned to the left of its block would pass as well.
    EXPECT_GT(ink.right(), image.left() - 40);  // close to the image, not at the far left
    EXPECT_EQ(left.size(), right.size());

    // TOP and BOTTOM: image above (below) the centred text.
    image = inkBox(top, isRed);
    ink = inkBox(top, isBlue);
    EXPECT_EQ(image.top(), 0);
    EXPECT_GE(ink.top(), 120);
    // The image can be off by a pixel from rounding. The text is allowed 12 because the ink of its
    // letters need not be centred within the line it occupies.
    EXPECT_NEAR(image.center().x(), top.width() / 2.0, 1.5);
    EXPECT_NEAR(ink.center().x(), top.width() / 2.0, 12);
    image = inkBox(bottom, isRed);
    ink = inkBox(bottom, isBlue);
    EXPECT_EQ(image.bottom(), bottom.height() - 1);
    EXPECT_LT(ink.bottom(), image.top());
    EXPECT_EQ(top.size(), bottom.size());

    // TEXT: the text alone under the transparent placeholder; the uploaded image is not used.
    EXPECT_TRUE(inkBox(text, isRed).isNull());
    EXPECT_FALSE(inkBox(text, isBlue).isNull());
    // Both pictures share the same text block; the 120-high image is replaced by a placeholder 8
    // high.
    EXPECT_EQ(text.height(), top.height() - 120 + 8);
}

// With no upload the composer draws the signer's name as the image, in the graphic colour, and
// keeps it in builtImage.
TEST_F(SignatureComposerTest, SignerNameImageStandsInWithoutUpload) {
    for (const char* family : {"Nanum", "Dancing", "Brush"}) {
        preference->fontFamily = QString::fromLatin1(family);
        for (auto layout : {SignatureLayout::LEFT, SignatureLayout::RIGHT, SignatureLayout::TOP,
                            SignatureLayout::BOTTOM, SignatureLayout::FULL})
            compose(layout, QStringLiteral("name-%1-%2").arg(family, signatureLayoutName(layout)));
    }
    // The loop ended on another family, so the font is set again before comparing.
    preference->fontFamily = QStringLiteral("Nanum");
    const QImage full = compose(SignatureLayout::FULL);
    // Read after composing, because the FULL layout is what has just built this image. FULL adds
    // no text block, so the two pictures must be equal.
    const QImage built = decode(preference->builtImage);
    EXPECT_EQ(full, built);
    EXPECT_EQ(inkBox(built, isRed).height() > 30, true);

    // The three families draw with three different fonts.
    QList<QSize> sizes;
    for (FontImgText font : {FontImgText::fontSolonic, FontImgText::fontNanum, FontImgText::fontDancing}) {
        preference->fontFamily = fontImgTextFamily(font);
        // Builds only the name image, without composing a layout. Different sizes are enough to
        // show that different fonts were used.
        test::runTask(preference->createBuiltSignatureImage());
        sizes << decode(preference->builtImage).size();
    }
    EXPECT_NE(sizes[0], sizes[1]);
    EXPECT_NE(sizes[1], sizes[2]);

    // TEXT leaves the built image alone.
    const QByteArray before = preference->builtImage;
    preference->fontFamily = QStringLiteral("Dancing");
    compose(SignatureLayout::TEXT);
    EXPECT_EQ(preference->builtImage, before);
}

TEST_F(SignatureComposerTest, FullAnswersTheUploadedBytesUnchanged) {
    // JPEG is used because decoding and writing it again would change the bytes, which a
    // comparison of bytes shows.
    preference->uploadedImage = redImage(50, 40, "JPEG");
    EXPECT_EQ(test::runTask(preference->createCompleteSignatureImage(SignatureLayout::FULL)),
              preference->uploadedImage);
    EXPECT_TRUE(preference->builtImage.isEmpty());
}

// The wider of the two sets the width of the picture, and the other is centred in it.
TEST_F(SignatureComposerTest, TopCentresTheNarrowerOfImageAndText) {
    preference->uploadedImage = redImage(3000, 50);
    QImage wide = compose(SignatureLayout::TOP, "top-wide-image");
    EXPECT_EQ(wide.width(), 3000);
    EXPECT_NEAR(inkBox(wide, isBlue).center().x(), 1500, 12);

    // Now the text is wider, so the image has to move away from the left edge.
    preference->uploadedImage = redImage(10, 50);
    QImage narrow = compose(SignatureLayout::TOP, "top-narrow-image");
    const QRect image = inkBox(narrow, isRed);
    EXPECT_GT(narrow.width(), 10);
    EXPECT_NEAR(image.center().x(), narrow.width() / 2.0, 1.5);
}

// The text beside the image is cut to a limit that grows with the image width and the font size.
TEST_F(SignatureComposerTest, LineLimitBesideTheImage) {
    const QString longLine = QStringLiteral("Firmato digitalmente da %n %s il %d ").repeated(6);
    // Repeated so often that the text reaches the limit in every case; the picture is then exactly
    // image width plus limit.
    preference->textPattern = longLine;
    struct Case {
        int imageWidth;
        int fontSize;
        int limit;
    };
    // The limits fit four times the image width, taken as at least 512, scaled by font size over
    // 12. So 100 and 511 both give 512 x 4 = 2048, 900 gives 3600, and 512 at size 6 gives 2048 /
    // 2 = 1024.
    for (const Case& c :
         {Case{100, 12, 2048}, Case{511, 12, 2048}, Case{900, 12, 3600}, Case{512, 6, 1024}}) {
        preference->uploadedImage = redImage(c.imageWidth, 10);
        preference->fontSize = c.fontSize;
        EXPECT_EQ(compose(SignatureLayout::LEFT).width(), c.imageWidth + c.limit)
            << c.imageWidth << " " << c.fontSize;
    }

    // One long text line may take two lines; with several text lines each keeps to one.
    preference->fontSize = 12;
    // An image only 10 high leaves the height of the picture to the text, so heights can be
    // compared as line counts.
    preference->uploadedImage = redImage(100, 10);
    preference->textPattern = QStringLiteral("short");
    const int oneLine = compose(SignatureLayout::LEFT).height();
    preference->textPattern = longLine;
    EXPECT_EQ(compose(SignatureLayout::LEFT, "left-long-line").height(), 2 * oneLine);
    preference->textPattern = longLine + "%b" + longLine + "%b" + longLine;
    // Three long lines would take six rows if each could wrap; three rows show that they do not.
    EXPECT_EQ(compose(SignatureLayout::RIGHT, "right-three-long-lines").height(), 3 * oneLine);
}

// In a right-to-left paragraph the closing full stop would be drawn at the left end, and the tall
// and low ends would change places.
TEST_F(SignatureComposerTest, TextRunsLeftToRight) {
    // A trailing full stop stays at the end of the line: the rightmost ink is the low dot, the leftmost
    // a tall stroke.
    preference->textPattern = QStringLiteral("HHHH.");
    for (auto layout :
         {SignatureLayout::TOP, SignatureLayout::TEXT, SignatureLayout::RIGHT, SignatureLayout::LEFT}) {
        preference->uploadedImage = redImage(10, 10);
        const QImage image = compose(layout, "dot-" + signatureLayoutName(layout));
        const QRect ink = inkBox(image, isBlue);
        ASSERT_FALSE(ink.isNull());
        // The columns lie slightly inside the ink, since the outermost ones can be faint from
        // smoothing. The stroke of the H must cover more than three times as many rows as the dot.
        EXPECT_GT(inkRowsInColumn(image, ink.left() + 2), 3 * inkRowsInColumn(image, ink.right() - 1))
            << signatureLayoutName(layout).toStdString();
    }
}

// Without text lines no room is added, below the image or beside it.
TEST_F(SignatureComposerTest, EmptyPatternGivesTheSourceSize) {
    preference->textPattern = QString();
    preference->uploadedImage = redImage(70, 30);
    EXPECT_EQ(compose(SignatureLayout::TOP).size(), QSize(70, 30));
    EXPECT_EQ(compose(SignatureLayout::LEFT).size(), QSize(70, 30));
}

// A source that cannot be decoded does not fail the task: the caller gets the same bytes back and
// the log gets one line.
TEST_F(SignatureComposerTest, UndecodableSourceComesBackWithOneSevereLine) {
    preference->uploadedImage = QByteArray("not an image");
    // Only records from this call should count.
    lines.clear();
    EXPECT_EQ(test::runTask(preference->createCompleteSignatureImage(SignatureLayout::LEFT)), "not an image");
    // Stops the test on a wrong count, because the next line reads the first entry.
    ASSERT_EQ(lines.filter("SEVERE ").size(), 1);
    EXPECT_TRUE(lines.filter("SEVERE ")[0].contains("SignPreference : "));
}

TEST_F(SignatureComposerTest, HugeDeclaredImageIsRefused) {
    // A tiny PNG that declares 20000 x 20000 pixels.
    QImage small(1, 1, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QByteArray png = encodeImage(small);
    // A PNG has an 8-byte signature, then 4 bytes of length and 4 of chunk type, so width and
    // height start at byte 16 with 4 bytes each. Decoded at four bytes a pixel, this size would
    // need 1.6 GB.
    png.replace(16, 8, QByteArray::fromHex("00004e2000004e20"));
    preference->uploadedImage = png;
    // The answer is the same as for undecodable bytes: the source unchanged and one severe line.
    EXPECT_EQ(test::runTask(preference->createCompleteSignatureImage(SignatureLayout::TOP)), png);
    EXPECT_EQ(lines.filter("SEVERE ").size(), 1);
}

TEST_F(SignatureComposerTest, BesideLayoutsWriteASizeTrace) {
    preference->uploadedImage = redImage(100, 300);
    compose(SignatureLayout::LEFT);
    // The values fit the input: 300 / 100 gives the 3, and 2048 is the line limit for an image 100
    // wide. Text width and time taken vary between machines, so the pattern stops before the first
    // and the second is not checked.
    const QStringList trace = lines.filter("LEFT.SIZE: 12|I.R: 3|SC:2048|T.W:");
    ASSERT_EQ(trace.size(), 1);
    EXPECT_TRUE(trace[0].startsWith("FINE "));
    EXPECT_TRUE(trace[0].contains("|M.H:300|MILLS:"));
}

// Checks the text alone, without drawing. The parts are filled in before the result is split into
// lines.
TEST(SignatureTextLines, PatternsAndLineBreaks) {
    test::FakeClock clock(QDateTime(QDate(2026, 1, 9), QTime(8, 30)));
    clock.install();
    SignaturePreference p;
    // The name itself holds a placeholder. The expected "Anna Bianchi Bianchi" shows that %n is
    // replaced before %s, so the %s brought in by the name is filled as well.
    p.name = QStringLiteral("Anna %s");
    p.surname = QStringLiteral("Bianchi");
    p.datePattern = QStringLiteral("dd/MM/yyyy");
    // %b and the usual line endings all break a line, and \r\n counts as one break. A break at the
    // end adds no empty line, while two in a row keep the empty line between them. In "a%bb" the
    // break takes only the first b.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"Firmato da %n %s il %d", {"Firmato da Anna Bianchi Bianchi il 09/01/2026"}},
        {"plain text", {"plain text"}},
        {"a%bb", {"a", "b"}},
        {"a%b", {"a"}},
        {"a%b%bb", {"a", "", "b"}},
        {"a\r\nb\rc\n", {"a", "b", "c"}},
        {"", {}},
    };
    for (const auto& [pattern, expected] : cases) {
        p.textPattern = pattern;
        EXPECT_EQ(p.parseWetSignatureTextAndSplit(), expected) << pattern.toStdString();
    }
}

}  // namespace
