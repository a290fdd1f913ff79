// The wizard button over a process viewer: hidden until the viewer is ready, while the drive has no
// direction or a jump runs; pointing down or up by its angle; a click runs its tap action.
#include "process_screens/viewer_overlays/pdf_viewer_buttom_thumb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "core/brand/app_fonts.h"
#include "core/localization/locale_service.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "support/fake_pdf_viewer_controller.h"
#include "support/image_ink.h"
#include "support/service_reset.h"
#include "support/test_env.h"

namespace velmora::process {
namespace {

bool isGreenInk(QRgb p) {
    return qAlpha(p) > 200 && qGreen(p) > 100 && qRed(p) < 80 && qBlue(p) < 100;
}

// Rows of green ink in the upper and the lower half: the label's point is the thinner end.
std::pair<int, int> inkByHalf(const QImage& image) {
    int upper = 0, lower = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isGreenInk(image.pixel(x, y))) (y < image.height() / 2 ? upper : lower)++;
    return {upper, lower};
}

class PdfViewerButtomThumbTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        AppFonts::load();
        test::runTask(LocaleService::instance().change(LanguageTypes::english));
        conf().fieldDrive = true;
        conf().driveDirection = QStringLiteral("NEXT");
    }
    static ProcessConf& conf() { return SignerBean::instance().processConf; }

    // The button as the viewer overlay shows it, on a grey window.
    PdfViewerButtomThumb* button(double angle) {
        auto* b = new PdfViewerButtomThumb(
            viewer, 20, angle, [this] { ++taps; }, &window);
        window.resize(200, 200);
        b->show();
        window.show();
        QApplication::processEvents();
        return b;
    }
    QImage image(PdfViewerButtomThumb* b) {
        QImage shot = window.grab(b->geometry()).toImage().convertToFormat(QImage::Format_ARGB32);
        return shot;
    }

    test::FakePdfViewerController viewer;
    QWidget window;
    int taps = 0;
};

TEST_F(PdfViewerButtomThumbTest, ShowsOnlyOnAReadyViewerWhileTheDriveHasADirection) {
    window.setStyleSheet("background: #cccccc");
    PdfViewerButtomThumb* b = button(270);
    EXPECT_FALSE(b->shown());  // the viewer is not ready
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(taps, 0);

    viewer.load();
    b->build();
    EXPECT_TRUE(b->shown());
    EXPECT_TRUE(SigningConfVisible::instance().driveArrowVisible);
    EXPECT_EQ(b->geometry(), QRect(0, 20, 80, 80));
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(taps, 1);

    struct Case {
        const char* name;
        bool drive;
        const char* direction;
        bool jumping;
    };
    for (const Case& c : {Case{"no drive", false, "NEXT", false}, Case{"no direction", true, "", false},
                          Case{"jumping", true, "NEXT", true}}) {
        SigningConfVisible::instance().driveArrowVisible = false;
        conf().fieldDrive = c.drive;
        conf().driveDirection = QString::fromLatin1(c.direction);
        conf().fieldJumping = c.jumping;
        b->build();
        EXPECT_FALSE(b->shown()) << c.name;
        EXPECT_TRUE(test::inkBox(image(b), isGreenInk).isNull()) << c.name;
    }
}

TEST_F(PdfViewerButtomThumbTest, PointsDownAt270AndUpAt90) {
    viewer.load();
    const QString out = test::testOutputDir("pdf_viewer_buttom_thumb");
    for (double angle : {270.0, 90.0}) {
        PdfViewerButtomThumb* b = button(angle);
        const QImage shot = image(b);
        shot.save(out + QStringLiteral("/wizard-%1.png").arg(angle));
        const auto [upper, lower] = inkByHalf(shot);
        ASSERT_GT(upper + lower, 400) << angle;
        // The blunt end holds more ink than the point.
        if (angle == 270)
            EXPECT_GT(upper, lower);
        else
            EXPECT_GT(lower, upper);
        delete b;
    }
}

}  // namespace
}  // namespace velmora::process
