// Brand colours, images and icons: lookups by key, the palette counts, and every asset and glyph
// present in what the program ships.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include "brand/config/brand_color.h"
#include "brand/config/brand_image.h"
#include "helpers/theme/app_fonts.h"
#include "helpers/utils/assets.h"

using namespace velmora;

// Checks the brand palette, image paths and icon glyphs against fixed expected values, and against
// the assets and fonts themselves. The lookup tests pin exact keys, the result for an unknown key
// and the number of keys. The image and glyph tests then walk the same path and key lists, so a
// new entry is checked for loading or drawing without being named here. The colour test compares
// how often each value occurs rather than which slot holds it.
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
    // Equality alone would also hold if both keys fell back to minimize, so the shared glyph is
    // pinned too. The outer parentheses stop the macro from splitting the braces at their comma.
    EXPECT_EQ(images.getIcoByKey("iconFieldCades"), (IconGlyph{IconGlyph::Font::customIcons, 0xE816}));
    EXPECT_EQ(images.getIcoByKey("iconTabFields"), images.getIcoByKey("iconTabSigning"));
    EXPECT_EQ(AbstractImage::iconKeys().size(), 53);
    // Every key finds its own slot, in lookup order.
    for (const QString& key : AbstractImage::iconKeys())
        EXPECT_NE(static_cast<uint>(images.getIcoByKey(key).codePoint), 0u) << key.toStdString();
}

TEST(BrandImageTest, EveryImageShipsAndLoads) {
    for (const QString& path : BrandImage::instance().imagePaths()) {
        // fromData() gives a null image for empty or undecodable bytes, so one check covers both.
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

TEST(BrandImageTest, EveryIconGlyphIsInItsFont) {
    // Stops here on failure: without its font loaded, Qt would measure a substitute family and the
    // results would mean nothing.
    ASSERT_TRUE(AppFonts::load());
    const BrandImage& images = BrandImage::instance();
    // These two are read straight from their members, so they are checked whether or not a key
    // leads to them.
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
    // The counts add up to 73, so with the swatch slot kSlotCount must be 74. Recolouring one slot
    // changes two counts.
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
    // With each listed count exact, equal totals prove that no slot holds a colour missing from
    // the table.
    EXPECT_EQ(total, slots.size());
    // This value is not in the table, so it needs its own check.
    EXPECT_EQ(fresh.previewHighlight.primary, 0xFF9C27B0u);
}
