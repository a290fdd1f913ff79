// The process signature image builder: every layout drawn to PNG under build/test-output, checks of the
// canvas sizes against the layout rules and of where image, text, separator line and logo land.
#include <gtest/gtest.h>

#include "model/presets/process/signature_preference.h"
#include "support/fake_clock.h"
#include "support/image_ink.h"
#include "support/service_reset.h"
#include "support/stamp_images.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::process;

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;

using test::decodeArgb;
using test::inkBox;
bool (*const isRed)(QRgb) = test::isRedInk;
bool (*const isBlue)(QRgb) = test::isBlueInk;

QByteArray redPng(int width, int height) {
    return test::solidImage(width, height, kRed);
}

// Opaque ink of neither colour: the edition logo.
bool isOther(QRgb p) {
    return qAlpha(p) > 200 && !isRed(p) && !isBlue(p);
}

class SignatureImageTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        clock.install();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        preference = std::make_shared<SignaturePreference>();
        preference->setSignerName(QStringLiteral("Anna"), QStringLiteral("Bianchi"));
        preference->text = QStringLiteral("%n %s");
        preference->fontFamily = QStringLiteral("Dancing");
        preference->colorText = kBlue;
        preference->colorGrap = kRed;
    }

    QImage compose(SignatureLayout layout, const QString& saveAs = QString()) {
        const QByteArray bytes = test::runTask(preference->createCompleteSignatureImage(layout));
        if (!saveAs.isEmpty())
            test::writeFile(
                test::testOutputDir(QStringLiteral("ProcessSignatureImage")) + "/" + saveAs + ".png", bytes);
        return decodeArgb(bytes);
    }

    test::FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(10, 0))};
    QStringList lines;
    std::shared_ptr<SignaturePreference> preference;
};

TEST_F(SignatureImageTest, EveryLayoutWithAndWithoutImageInOneAndTwoLines) {
    const std::vector<SignatureLayout> layouts = {SignatureLayout::LEFT,      SignatureLayout::RIGHT,
                                                  SignatureLayout::TOP,       SignatureLayout::BOTTOM,
                                                  SignatureLayout::WEXTORTOP, SignatureLayout::TEXT};
    QMap<QString, int> textHeight;  // TH of the TOP family, per case
    for (const bool ownImage : {true, false}) {
        for (const bool twoLines : {false, true}) {
            preference->image = ownImage ? redPng(600, 120) : QByteArray();
            preference->text = twoLines ? QStringLiteral("%n%b%s") : QStringLiteral("%n %s");
            const QString tag = QString(ownImage ? "image" : "name") + (twoLines ? "-two" : "-one");
            std::map<SignatureLayout, QImage> drawn;
            for (SignatureLayout layout : layouts)
                drawn[layout] = compose(layout, tag + "-" + signatureLayoutName(layout));

            // The source image: its own size for an own image, the drawn name otherwise.
            const QImage source =
                ownImage ? decodeArgb(preference->image) : decodeArgb(preference->builtImage);
            const int w = source.width();
            const int h = source.height();
            ASSERT_GT(w, 0);

            // TOP: image above the text, max(w, TW) x (h + TH); BOTTOM and WEXTORTOP share its canvas.
            const QImage top = drawn[SignatureLayout::TOP];
            const int W = top.width();
            const int TH = top.height() - h;
            EXPECT_GE(W, w) << qPrintable(tag);
            EXPECT_GT(TH, 0);
            textHeight[tag] = TH;
            EXPECT_LT(inkBox(top, isRed).bottom(), h);
            EXPECT_GE(inkBox(top, isBlue).top(), h);
            EXPECT_EQ(drawn[SignatureLayout::BOTTOM].size(), top.size());
            EXPECT_EQ(drawn[SignatureLayout::WEXTORTOP].size(), top.size());
            const QImage bottom = drawn[SignatureLayout::BOTTOM];
            EXPECT_GE(inkBox(bottom, isRed).top(), TH);
            EXPECT_LT(inkBox(bottom, isBlue).bottom(), TH);
            // TEXT: the 8 x 8 placeholder heads the same lines; nothing red.
            const QImage text = drawn[SignatureLayout::TEXT];
            EXPECT_EQ(text.height(), 8 + TH);
            EXPECT_TRUE(inkBox(text, isRed).isNull());
            EXPECT_FALSE(inkBox(text, isBlue).isNull());

            // LEFT and RIGHT: (w + TW) x max(h, TH'); the image on its side, the text on the other.
            const QImage left = drawn[SignatureLayout::LEFT];
            const QImage right = drawn[SignatureLayout::RIGHT];
            EXPECT_EQ(left.size(), right.size());
            EXPECT_GE(left.height(), h);
            const int textWidth = left.width() - w;
            EXPECT_GT(textWidth, 0);
            EXPECT_LT(inkBox(left, isRed).right(), w);
            EXPECT_GE(inkBox(left, isBlue).left(), w);
            EXPECT_GE(inkBox(right, isRed).left(), textWidth);
            EXPECT_LT(inkBox(right, isBlue).right(), textWidth);
            if (ownImage) {
                // A solid image shows exactly where it was drawn.
                EXPECT_EQ(inkBox(top, isRed), QRect((W - w) / 2, 0, w, h));
                EXPECT_EQ(inkBox(bottom, isRed), QRect((W - w) / 2, TH, w, h));
                EXPECT_EQ(inkBox(left, isRed), QRect(0, (left.height() - h) / 2, w, h));
                EXPECT_EQ(inkBox(right, isRed), QRect(textWidth, (right.height() - h) / 2, w, h));
            }
        }
    }
    // Two lines of the same font are twice as high as one.
    EXPECT_NEAR(textHeight["image-two"], 2 * textHeight["image-one"], 2);
    EXPECT_NEAR(textHeight["name-two"], 2 * textHeight["name-one"], 2);
}

TEST_F(SignatureImageTest, WextorTopDrawsTheSeparatorAndTheLogo) {
    preference->image = redPng(600, 120);
    preference->text = QStringLiteral("%n");
    const QImage image = compose(SignatureLayout::WEXTORTOP, "wextortop-marks");
    const int W = image.width();
    const int H = image.height();
    EXPECT_EQ(W, 600);
    // The separator: 3 pixels of text colour across the whole width at H / 2 + 5.
    const int lineY = qRound(H / 2.0 + 5);
    for (int x : {0, W / 2, W - 1}) EXPECT_TRUE(isBlue(image.pixel(x, lineY))) << x;
    // The 120 x 28 logo against the right edge from H / 2 + 10 down, and nowhere else.
    const QRect logoArea(W - 120, qRound(H / 2.0 + 10) + 2, 120, 26);
    const QRect logo = inkBox(image, isOther, logoArea);
    EXPECT_GT(logo.width(), 60);
    EXPECT_TRUE(inkBox(image, isOther, QRect(0, logoArea.top(), W - 121, logoArea.height())).isNull());
    // The lines start at the left edge, under the image.
    const QRect text = inkBox(image, isBlue, QRect(0, 120, W, H - 120));
    EXPECT_LT(text.left(), 12);
}

TEST_F(SignatureImageTest, LeftWrapsOneLongLineAtItsLimit) {
    preference->image = redPng(100, 900);
    preference->text = QStringLiteral("Firmato digitalmente da %n %s ").repeated(6);
    // fontSize / 3 x max(w, 512): 2048 for a narrow image.
    EXPECT_EQ(compose(SignatureLayout::LEFT, "left-long-line").width(), 100 + 2048);
    preference->fontSize = 6;
    preference->image = redPng(900, 900);
    EXPECT_EQ(compose(SignatureLayout::LEFT).width(), 900 + 1800);
}

TEST_F(SignatureImageTest, FullTextAndFailures) {
    // FULL answers the own image unchanged, without drawing the name.
    preference->image = redPng(50, 40);
    EXPECT_EQ(test::runTask(preference->createCompleteSignatureImage(SignatureLayout::FULL)),
              preference->image);
    EXPECT_TRUE(preference->builtImage.isEmpty());
    // Without own image FULL is the drawn name; TEXT never draws it.
    preference->image.clear();
    EXPECT_EQ(test::runTask(preference->createCompleteSignatureImage(SignatureLayout::FULL)),
              preference->builtImage);
    preference->builtImage.clear();
    compose(SignatureLayout::TEXT);
    EXPECT_TRUE(preference->builtImage.isEmpty());

    // An image that does not decode comes back as it is, with one SEVERE line and the step trace.
    preference->image = QByteArray("not an image");
    preference->imgKey = QStringLiteral("img-9");
    lines.clear();
    EXPECT_EQ(test::runTask(preference->createCompleteSignatureImage(SignatureLayout::TOP)), "not an image");
    ASSERT_EQ(lines.filter("SEVERE ").size(), 1);
    EXPECT_TRUE(lines.filter("SEVERE ")[0].contains("SignPreference : "));
    const QStringList trace = lines.filter("CREA.SIGNATURE: TOP|IMG.YES|IMG|S1: 12|");
    ASSERT_EQ(trace.size(), 1);
    EXPECT_TRUE(trace[0].startsWith("FINE "));
    EXPECT_TRUE(trace[0].contains("|EXC.EXC: "));
}

// A case's preset whose image has more pixels than a stamp shows (an A4 scan) is read reduced, off the
// window's thread: the appearance the fields show and the signatures carry is made from the reduced image.
TEST_F(SignatureImageTest, ASettingsImageLargerThanTheBoundIsReadReduced) {
    preference->setLayout(QStringLiteral("FULL"));
    test::runTask(preference->initImage(QStringLiteral("scan"),
                                        QString::fromLatin1(test::a4SignatureScan().toBase64())));
    EXPECT_EQ(preference->imgKey, "scan");
    EXPECT_EQ(QImage::fromData(preference->image).size(), QSize(1326, 1875));
    EXPECT_EQ(preference->completeImage, preference->image);
    EXPECT_DOUBLE_EQ(preference->ratio, 1875.0 / 1326.0);
}

TEST_F(SignatureImageTest, StepTraceOfAComposition) {
    preference->image = redPng(300, 100);
    preference->fontSize = 10;
    preference->setLayout(QStringLiteral("TOP"));
    const QImage image = compose(SignatureLayout::TOP);
    const QString expected =
        QStringLiteral(
            "CREA.SIGNATURE: TOP|IMG.NO|IMG|S1: %1|COLOR: 4278190335|FONT: 10|Anna Bianchi|TOP|SIZE: %2|%3|")
            .arg(preference->image.size())
            .arg(image.width())
            .arg(image.height());
    ASSERT_EQ(lines.filter(expected).size(), 1) << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines.filter(expected)[0].contains("|S2:"));
}

TEST(ProcessSignatureText, PlaceholdersInOrderAndLineBreaks) {
    test::FakeClock clock(QDateTime(QDate(2026, 1, 8), QTime(16, 5, 3, 250)));  // a Thursday
    clock.install();
    SignaturePreference p;
    p.name = QStringLiteral("Anna %s");
    p.surname = QStringLiteral("Bianchi");
    p.reasonText = QStringLiteral("Firma qualificata");
    p.dateFormat = QStringLiteral("dd-MM-yyyy HH:mm:ss.SSS EEE a");
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"%n %s%b%d", {"Anna Bianchi Bianchi", "08-01-2026 16:05:03.250 Thu PM"}},
        {"Firmato da %n il %d%b%r",
         {"Firmato da Anna Bianchi il 08-01-2026 16:05:03.250 Thu PM", "Firma qualificata"}},
        {"%r%b", {"Firma qualificata"}},
        {"a\r\nb\rc\n", {"a", "b", "c"}},
        {"", {}},
    };
    for (const auto& [pattern, expected] : cases) {
        p.text = pattern;
        EXPECT_EQ(p.parseWetSignatureTextAndSplit(), expected) << qPrintable(pattern);
    }
    // A reason holding a later placeholder gets it replaced too.
    p.reasonText = QStringLiteral("r%bs");
    p.text = QStringLiteral("%r");
    EXPECT_EQ(p.parseWetSignatureTextAndSplit(), QStringList({"r", "s"}));
}

}  // namespace
