// Brand colours, images and icons: lookups by key, the palette counts, and every asset and glyph
// present in what the program ships.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include "core/brand/app_fonts.h"
#include "core/brand/assets.h"
#include "core/brand/brand_color.h"
#include "core/brand/brand_image.h"
#include "support/test_env.h"
#include "viewkit/widgets/my_image.h"

using namespace velmora;

namespace {

QImage asset(const QString& path) {
    return QImage::fromData(readAsset(path)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The box around the pixels that are not transparent.
QRect ink(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) box |= QRect(x, y, 1, 1);
    return box;
}

// The largest difference of one channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// What a widget draws on a device of this pixel ratio, over transparency.
QImage drawn(QWidget& widget, int ratio) {
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    image.setDevicePixelRatio(1);
    return image;
}

}  // namespace

TEST(BrandImageTest, ImageLookupComparesKeysExactly) {
    const BrandImage& images = BrandImage::instance();
    EXPECT_EQ(images.getImgByKey("pngLogo350"), "brand/assets/logo/velmora-w350.png");
    EXPECT_EQ(images.getImgByKey("logoTrelby"), "brand/assets/icon/logo_trelby.png");
    EXPECT_EQ(images.getImgByKey("PNGLOGO350"), "");
    EXPECT_EQ(images.getImgByKey(""), "");
    EXPECT_EQ(AbstractImage::imageKeys().size(), 21);
}

TEST(BrandImageTest, IconLookupFallsBackToMinimize) {
    const BrandImage& images = BrandImage::instance();
    const IconGlyph explore{IconGlyph::Font::materialIcons, 0xe87a};
    const IconGlyph minimize{IconGlyph::Font::materialIcons, 0xe931};
    EXPECT_EQ(images.getIcoByKey("iconGuide"), explore);
    EXPECT_EQ(images.getIcoByKey("iconguide"), minimize);
    EXPECT_EQ(images.getIcoByKey("nothing"), minimize);
    EXPECT_EQ(images.getIcoByKey("iconFieldCades"), images.getIcoByKey("iconAddCades"));
    EXPECT_EQ(images.getIcoByKey("iconFieldCades"), (IconGlyph{IconGlyph::Font::customIcons, 0xE816}));
    EXPECT_EQ(images.getIcoByKey("iconTabFields"), images.getIcoByKey("iconTabSigning"));
    EXPECT_EQ(AbstractImage::iconKeys().size(), 53);
    // Every key finds its own slot, in lookup order.
    for (const QString& key : AbstractImage::iconKeys())
        EXPECT_NE(static_cast<uint>(images.getIcoByKey(key).codePoint), 0u) << key.toStdString();
}

TEST(BrandImageTest, EveryImageShipsAndLoads) {
    for (const QString& path : BrandImage::instance().imagePaths()) {
        const QImage image = QImage::fromData(readAsset(path));
        EXPECT_FALSE(image.isNull()) << path.toStdString();
    }
    // Sizes the file names promise.
    EXPECT_EQ(QImage::fromData(readAsset("brand/assets/logo/velmora-w350.png")).width(), 350);
    EXPECT_EQ(QImage::fromData(readAsset("brand/assets/icon/app_icon_32.png")).size(), QSize(32, 32));
    EXPECT_EQ(QImage::fromData(readAsset("brand/assets/icon/p7m-new-80x36.png")).size(), QSize(80, 36));
    EXPECT_EQ(QImage::fromData(readAsset("brand/assets/logo/logo-orvel-683-768.png")).size(),
              QSize(683, 768));
}

// Every image has a "@2x" variant of twice its pixels; the wide logos fill their image edge to edge (no
// transparent margin that would push a centred logo to one side), at the width their name gives.
TEST(BrandImageTest, LogosAreTrimmedAndEveryImageHasADoubleVariant) {
    for (const QString& path : BrandImage::instance().imagePaths()) {
        const QImage plain = asset(path);
        const QImage dense = asset(BrandImage::variantPath(path, 2));
        EXPECT_EQ(dense.size(), plain.size() * 2) << path.toStdString();
    }
    const BrandImage& images = BrandImage::instance();
    const QList<QPair<QString, int>> logos{{images.pngLogo350, 350}, {images.pngLogo230, 230},
                                           {images.pngLogo100, 100}, {images.pngCompany190, 190},
                                           {images.wextorLogo, 120}, {images.wextorLogoBig, 600},
                                           {images.logoTrelby, 240}};
    for (const auto& [path, width] : logos)
        for (int ratio : {1, 2}) {
            const QImage image = asset(ratio == 1 ? path : BrandImage::variantPath(path, 2));
            EXPECT_EQ(image.width(), width * ratio) << path.toStdString();
            EXPECT_EQ(ink(image), image.rect()) << path.toStdString() << " @" << ratio;
        }
}

// Above one pixel per logical pixel the "@2x" variant is taken, marked with its ratio; without one, the
// plain image.
TEST(BrandImageTest, PixmapTakesTheVariantOfTheScreensRatio) {
    const QString logo = BrandImage::instance().pngLogo350;
    const QSize plain = asset(logo).size();
    struct Case {
        qreal screen;
        qreal expected;
    };
    for (const Case c : {Case{1, 1}, Case{1.25, 2}, Case{2, 2}, Case{3, 2}}) {
        const QPixmap image = BrandImage::pixmap(logo, c.screen);
        EXPECT_EQ(image.devicePixelRatio(), c.expected) << c.screen;
        EXPECT_EQ(image.deviceIndependentSize().toSize(), plain) << c.screen;
    }
    EXPECT_EQ(BrandImage::variantPath("brand/assets/logo/velmora-w350.png", 2),
              "brand/assets/logo/velmora-w350@2x.png");
    const QPixmap noVariant = BrandImage::pixmap("brand/assets/icon/empty-image.png", 2);
    EXPECT_FALSE(noVariant.isNull());
    EXPECT_EQ(noVariant.devicePixelRatio(), 1);
    EXPECT_EQ(BrandImage::icon(logo).availableSizes().size(), 2);
}

// On a dense screen the logo is drawn from its "@2x" pixels, not enlarged from the plain ones; in a box of
// another shape it keeps its aspect, centred.
TEST(MyImageTest, DrawsTheDoubleVariantOnADenseScreenAndKeepsTheAspect) {
    const BrandImage& images = BrandImage::instance();
    const QString out = test::testOutputDir("brand_images");
    MyImage logo(images.pngLogo350, 350);
    EXPECT_EQ(logo.size(), asset(images.pngLogo350).size());
    const QImage plain = drawn(logo, 1);
    const QImage dense = drawn(logo, 2);
    plain.save(out + "/velmora-w350-at-1x.png");
    dense.save(out + "/velmora-w350-at-2x.png");
    EXPECT_LE(largestDifference(plain, asset(images.pngLogo350)), 2);
    EXPECT_LE(largestDifference(dense, asset(BrandImage::variantPath(images.pngLogo350, 2))), 2);

    MyImage boxed(images.wextorLogoBig, 300, 120);
    const QImage inBox = drawn(boxed, 2);
    inBox.save(out + "/wextor-logo-big-in-300x120.png");
    const QImage source = asset(images.wextorLogoBig);
    const QRect box = ink(inBox);
    EXPECT_EQ(box.width(), 600);
    EXPECT_NEAR(double(box.height()), 600.0 * source.height() / source.width(), 2);
    EXPECT_NEAR(box.top(), inBox.height() - 1 - box.bottom(), 2);
}

TEST(BrandImageTest, EveryIconGlyphIsInItsFont) {
    ASSERT_TRUE(AppFonts::load());
    const BrandImage& images = BrandImage::instance();
    QList<IconGlyph> glyphs{images.iconTabCommand, images.iconCloudUpload};
    for (const QString& key : AbstractImage::iconKeys()) glyphs << images.getIcoByKey(key);
    for (const IconGlyph& glyph : glyphs) {
        const QFontMetrics metrics(glyph.qfont(24));
        EXPECT_TRUE(metrics.inFontUcs4(glyph.codePoint))
            << glyph.familyName().toStdString() << " " << std::hex << static_cast<uint>(glyph.codePoint);
    }
}

TEST(BrandColorTest, SlotsHoldThePaletteInItsCounts) {
    const BrandColor fresh;
    EXPECT_TRUE(fresh == BrandColor::instance());
    const QList<QRgb> slots = fresh.colorSlots();
    EXPECT_EQ(slots.size() + 1, AbstractColor::kSlotCount);  // plus the swatch slot
    const QList<QPair<QRgb, int>> counts{
        {0xFF1E8B3C, 14}, {0xFF235789, 12}, {0xFFFFFFFF, 12}, {0xFF9A9696, 9}, {0xFFA52D35, 4},
        {0xFFE1E3E5, 3},  {0xFF313A46, 3},  {0xFF2C3036, 3},  {0xFFF4F4F4, 2}, {0xFFBFBDBD, 2},
        {0xFFE9E9E9, 2},  {0xFFED230D, 2},  {0x14006784, 1},  {0xFFDDDDDD, 1}, {0xFF761805, 1},
        {0xFF1662C7, 1},  {0xFFFF9400, 1}};
    int total = 0;
    for (const auto& [value, count] : counts) {
        EXPECT_EQ(slots.count(value), count) << std::hex << value;
        total += count;
    }
    EXPECT_EQ(total, slots.size());
    EXPECT_EQ(fresh.previewHighlight.primary, 0xFF9C27B0u);
}
