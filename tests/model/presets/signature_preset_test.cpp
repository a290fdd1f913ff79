// Process appearance presets: layout names and ratios, colours, groups, copies, and the settings image
// taken in by initImage (limits, undecodable text, the INIT.OK line).
#include <gtest/gtest.h>

#include <QImage>

#include "core/settings/setting_signatures.h"
#include "model/presets/process/signature_selected.h"
#include "model/presets/process/signature_settings.h"
#include "support/fake_clock.h"
#include "support/image_ink.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::process;

namespace {

// The solid colour has no bearing on the checks. They read the width and height of the decoded
// result, or compare buffers.
QByteArray png(int width, int height) {
    return test::solidImage(width, height, 0xFF006400);
}

// Each setter takes an optional text, so a missing value is tested beside the unknown and badly
// written ones.
TEST(ProcessPresetSetters, LayoutsColoursAndGroups) {
    // The ratio is height over width. Here it is the nominal figure of the layout, since no image
    // has been composed. A missing name and the name EMPTY both end as LEFT with 0.25.
    const std::vector<std::tuple<std::optional<QString>, SignatureLayout, double>> layouts = {
        {QString("RIGHT"), SignatureLayout::RIGHT, 0.25},
        {QString("TOP"), SignatureLayout::TOP, 1.0 / 6},
        {QString("WEXTORTOP"), SignatureLayout::WEXTORTOP, 1.0 / 6},
        {QString("BOTTOM"), SignatureLayout::BOTTOM, 1.0 / 6},
        {QString("FULL"), SignatureLayout::FULL, 0.25},
        {QString("TEXT"), SignatureLayout::TEXT, 0.125},
        {QString("left"), SignatureLayout::LEFT, 0.25},
        {QString("EMPTY"), SignatureLayout::LEFT, 0.25},
        {std::nullopt, SignatureLayout::LEFT, 0.25},
    };
    for (const auto& [name, layout, ratio] : layouts) {
        // A fresh preference per row keeps a layout set by an earlier row from passing as the
        // result of this one.
        SignaturePreference p;
        p.setLayout(name);
        EXPECT_EQ(p.layout, layout) << qPrintable(name.value_or("none"));
        EXPECT_DOUBLE_EQ(p.ratio, ratio);
    }
    // The name a layout is stored under reads back as that layout (EMPTY, never stored, as LEFT).
    for (const SignatureLayout layout :
         {SignatureLayout::LEFT, SignatureLayout::RIGHT, SignatureLayout::TOP, SignatureLayout::WEXTORTOP,
          SignatureLayout::BOTTOM, SignatureLayout::FULL, SignatureLayout::TEXT, SignatureLayout::EMPTY}) {
        // This guards the round trip through storage: a layout whose name setLayout did not know
        // would come back as LEFT.
        SignaturePreference p;
        p.setLayout(signatureLayoutName(layout));
        EXPECT_EQ(p.layout, layout == SignatureLayout::EMPTY ? SignatureLayout::LEFT : layout)
            << qPrintable(signatureLayoutName(layout));
    }

    // Colours come as decimal or 0x text holding a 32-bit ARGB value. 4280229663 is 0xFF1F1F1F,
    // and the signed form -16777216 wraps to 0xFF000000. Empty and missing text both give the
    // default 0xFF1F1F1F.
    const std::vector<std::pair<std::optional<QString>, QRgb>> colours = {
        {QString("4280229663"), 0xFF1F1F1F}, {QString("0xFF1F1F1F"), 0xFF1F1F1F},
        {QString("0xFF000000"), 0xFF000000}, {QString(""), 0xFF1F1F1F},
        {std::nullopt, 0xFF1F1F1F},          {QString("-16777216"), 0xFF000000},
    };
    for (const auto& [text, value] : colours) {
        SignaturePreference p;
        // Both parameters get the same text, so the text colour and colorGrap are shown to follow
        // the same parsing rules.
        p.setColor(text, text);
        EXPECT_EQ(p.colorText, value) << qPrintable(text.value_or("none"));
        EXPECT_EQ(p.colorGrap, value);
    }
    SignaturePreference p;
    // Text that is present but not wholly a number throws instead of falling back to the default.
    // "12 red" shows that a valid start is not enough, and "4280229663.0" that a fraction is
    // refused. The colour keeps its value after each throw.
    for (const char* bad : {"abc", "0x", "0xZZ", "12 red", "4280229663.0"}) {
        EXPECT_THROW(p.setColor(QString::fromLatin1(bad), std::nullopt), std::invalid_argument) << bad;
        EXPECT_EQ(p.colorText, 0xFF1F1F1Fu);
    }

    // The name and surname are joined by a space that stays when the surname is missing, hence
    // "Anna " with a trailing blank.
    p.setSignerName(QStringLiteral("Anna"), std::nullopt);
    EXPECT_EQ(p.signerName, "Anna ");
    SignatureSettings s;
    // Group names are compared with their exact case, so "Personal" counts as unknown. The one
    // settings object is reused: going from group to all shows that an unknown text overwrites the
    // earlier group.
    for (const auto& [text, group] : std::vector<std::pair<std::optional<QString>, SettingsGroup>>{
             {QString("personal"), SettingsGroup::personal},
             {QString("group"), SettingsGroup::group},
             {QString("Personal"), SettingsGroup::all},
             {std::nullopt, SettingsGroup::all}}) {
        s.setGroup(text);
        EXPECT_EQ(s.group, group);
    }
}

// Image bytes may be shared between copies because QByteArray copies on write, but the preference
// object must be separate or an edit of the copy would change the listed preset.
TEST(ProcessPresetCopies, CloneSharesBytesAndOwnsItsAppearance) {
    SignatureSettings preset;
    preset.key = QStringLiteral("k");
    preset.text = QStringLiteral("free");
    preset.tsp = true;
    preset.preference->completeImage = png(4, 2);
    preset.preference->setLayout(QStringLiteral("TOP"));
    const auto copy = preset.clone();
    EXPECT_EQ(copy->key, "k");
    EXPECT_TRUE(copy->tsp);
    // The free text is not carried over by clone: "free" in the source is an empty string in the
    // copy, while key and tsp are kept.
    EXPECT_EQ(copy->text, "");
    EXPECT_NE(copy->preference, preset.preference);
    // Comparing the data pointers proves that the bytes were shared. Comparing the arrays
    // themselves would also pass for a deep copy.
    EXPECT_EQ(copy->preference->completeImage.constData(), preset.preference->completeImage.constData());
    EXPECT_EQ(copy->preference->layout, SignatureLayout::TOP);

    // The selection is a copy: a later image of the listed preset does not reach it.
    SignatureSelected selected;
    // Before anything is selected the layout is EMPTY, which setLayout cannot produce from a name.
    EXPECT_EQ(selected.settings->preference->layout, SignatureLayout::EMPTY);
    selected.set(preset);
    // The listed preset now holds an image 8 wide. The selection still has to show the one 4 wide
    // that it took in set.
    preset.preference->completeImage = png(8, 2);
    EXPECT_EQ(QImage::fromData(selected.settings->preference->completeImage).width(), 4);
}

// The big-endian CRC-32 of PNG chunks.
QByteArray crc32(const QByteArray& bytes) {
    // The register starts with all bits set and is inverted at the end, as the PNG checksum
    // requires.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte above 0x7F would otherwise be
        // sign-extended and disturb the upper 24 bits.
        crc ^= static_cast<quint8>(byte);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied just when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // Padding to eight digits keeps the result at four bytes. A checksum of 0x00AB12CD would
    // otherwise print as "ab12cd" and give three.
    return QByteArray::fromHex(QByteArray::number(crc, 16).rightJustified(8, '0'));
}

// Collects the formatted log lines beside the preference under test, as several outcomes of
// initImage show only in the log.
class InitImageTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        clock.install();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        preference = std::make_shared<SignaturePreference>();
        // LEFT sets the ratio to 0.25, the figure that must still stand when an image cannot be
        // taken in.
        preference->setLayout(QStringLiteral("LEFT"));
        preference->setSignerName(QStringLiteral("Anna"), QStringLiteral("Bianchi"));
        preference->text = QStringLiteral("%n %s");
        preference->fontFamily = QStringLiteral("Nanum");
    }
    // The filter matches text anywhere in a line. The trailing space belongs to the level as
    // formatLogLine writes it.
    QStringList severe() const { return lines.filter(QStringLiteral("SEVERE ")); }

    test::FakeClock clock;
    QStringList lines;
    std::shared_ptr<SignaturePreference> preference;
};

TEST_F(InitImageTest, SettingsImageIsComposedAndTheRatioIsTheRealOne) {
    // Started and not awaited, as the binding does: the call returns while a worker thread composes (the
    // window's thread goes on); the image is there when the task ends.
    auto started =
        preference->initImage(QStringLiteral("img-1"), QString::fromLatin1(png(40, 300).toBase64()));
    // Nothing was composed before, so an image found here would mean that the call had done the
    // work before returning.
    EXPECT_TRUE(preference->completeImage.isEmpty());
    test::runTask(std::move(started));
    EXPECT_EQ(preference->imgKey, "img-1");
    const QImage complete = QImage::fromData(preference->completeImage);
    ASSERT_FALSE(complete.isNull());
    EXPECT_EQ(complete.height(), 300);  // the image is taller than the text
    // The nominal 0.25 of LEFT is replaced by the real proportion. The canvas is wider than the 40
    // pixels of the image because the text stands beside it.
    EXPECT_DOUBLE_EQ(preference->ratio, 300.0 / complete.width());
    EXPECT_TRUE(severe().isEmpty());
    ASSERT_EQ(lines.filter("CREA.SIGNATURE.IMAGE.INIT.OK ").size(), 1);
    EXPECT_TRUE(lines.filter("CREA.SIGNATURE.IMAGE.INIT.OK ")[0].contains(
        "SignPreference : CREA.SIGNATURE.IMAGE.INIT.OK SignatureLayout.LEFT|" +
        QString::number(preference->ratio) + "|img-1|img-1"));
}

TEST_F(InitImageTest, ACompositionThatEndsAfterALaterOneLeavesTheLaterImage) {
    // The first task is started and left pending, so its result arrives when img-2 is already in
    // place.
    auto first = preference->initImage(QStringLiteral("img-1"), QString::fromLatin1(png(40, 300).toBase64()));
    // This variant has finished when it returns, which is why the next line can read the composed
    // image.
    preference->initImageNow(QStringLiteral("img-2"), QString::fromLatin1(png(30, 30).toBase64()));
    const QByteArray later = preference->completeImage;
    ASSERT_FALSE(later.isEmpty());
    test::runTask(std::move(first));
    EXPECT_EQ(preference->completeImage, later);
    EXPECT_EQ(preference->imgKey, "img-2");
    // Both runs write the line, so it tells that a composition ended and not that its image was
    // kept.
    EXPECT_EQ(lines.filter("CREA.SIGNATURE.IMAGE.INIT.OK ").size(), 2);
}

TEST_F(InitImageTest, ImageOverALimitCountsAsAbsent) {
    // Over the byte limit, and a small file declaring more pixels than the composer draws.
    QByteArray huge = png(1, 1);
    // Width and height start at byte 16 of a PNG, after the 8-byte signature and the 4-byte length
    // and type of the first chunk. 0x4E20 is 20000, so the tiny file declares 400 million pixels.
    huge.replace(16, 8, QByteArray::fromHex("00004e2000004e20"));  // 20000 x 20000
    // The checksum covers the chunk type and its 13 data bytes, 17 from offset 12, and stands at
    // 29. Left stale, it would make the header corrupt, and the refusal would no longer prove the
    // pixel limit.
    huge.replace(29, 4, crc32(huge.mid(12, 17)));                  // the header's checksum

    // The first case is one byte over the limit and is no image at all. The second is small in
    // bytes and fails only by its declared size.
    for (const QByteArray& image : {QByteArray(SignaturePreference::kMaxImageBytes + 1, 'x'), huge}) {
        // The preference is shared by both cases, so image, key and log are emptied first.
        preference->image.clear();
        preference->imgKey.clear();
        lines.clear();
        preference->initImageNow(QStringLiteral("big"), QString::fromLatin1(image.toBase64()));
        EXPECT_TRUE(preference->image.isEmpty());
        EXPECT_EQ(preference->imgKey, "");
        EXPECT_FALSE(preference->builtImage.isEmpty());  // the name is drawn instead
        EXPECT_FALSE(QImage::fromData(preference->completeImage).isNull());
        ASSERT_EQ(severe().size(), 1);
        EXPECT_TRUE(severe()[0].contains("SignPreference : "));
        // A refused image does not end the sequence: one SEVERE line is written, the name is
        // composed, and the closing line still follows.
        EXPECT_EQ(lines.filter("CREA.SIGNATURE.IMAGE.INIT.OK ").size(), 1);
    }
}

TEST_F(InitImageTest, TextThatIsNotBase64EndsTheSequence) {
    // The percent sign is outside the base64 alphabet. Unlike an image over a limit, such text
    // leaves nothing composed, not even the name, and the ratio stays at 0.25.
    preference->initImageNow(QStringLiteral("k"), QStringLiteral("%%% not base64 %%%"));
    EXPECT_TRUE(preference->image.isEmpty());
    EXPECT_TRUE(preference->completeImage.isEmpty());
    EXPECT_DOUBLE_EQ(preference->ratio, 0.25);
    EXPECT_EQ(severe().size(), 1);
    EXPECT_EQ(lines.filter("CREA.SIGNATURE.IMAGE.INIT.OK SignatureLayout.LEFT|0.25|k|").size(), 1);

    // Without an image the name is drawn; a copy made before keeps the empty image.
    const SignaturePreference before = *preference;
    // A missing image is a normal case and not an error, so the same key now leads to a
    // composition with the drawn name.
    preference->initImageNow(QStringLiteral("k"), std::nullopt);
    EXPECT_FALSE(preference->completeImage.isEmpty());
    EXPECT_TRUE(before.completeImage.isEmpty());
    EXPECT_DOUBLE_EQ(before.ratio, 0.25);
}

TEST(ProcessPresetFromPreference, BindingDefaultsAndReasonOverride) {
    // Only key, type, layout and reason are set. The text pattern, date format, font and colour
    // checked below are therefore the defaults.
    SettingPadesPreference source;
    source.key = QStringLiteral("p1");
    source.type = QStringLiteral("group");
    source.layout = QStringLiteral("WEXTORTOP");
    source.reasonText = QStringLiteral("Firma elettronica");
    const auto preset =
        SignatureSettings::fromPreference(source, QStringLiteral("Anna"), QStringLiteral("Bianchi"), {});
    EXPECT_EQ(preset->key, "p1");
    EXPECT_EQ(preset->group, SettingsGroup::group);
    EXPECT_FALSE(preset->editable);
    EXPECT_TRUE(preset->reason);
    const SignaturePreference& p = *preset->preference;
    EXPECT_EQ(p.layout, SignatureLayout::WEXTORTOP);
    EXPECT_EQ(p.signerName, "Anna Bianchi");
    EXPECT_EQ(p.text, "Firmato da %n %s il %d");
    EXPECT_EQ(p.dateFormat, "dd-MM-yyyy HH:mm:ss");
    EXPECT_EQ(p.fontFamily, "Nanum");
    EXPECT_EQ(p.fontSize, 12);
    EXPECT_EQ(p.reasonText, "Firma elettronica");
    EXPECT_EQ(p.colorText, 0xFF1F1F1Fu);
    EXPECT_TRUE(p.completeImage.isEmpty());  // composed by initImage, not here
    // The last argument, when filled, takes the place of the reason in the source. The empty one
    // above left "Firma elettronica" standing.
    EXPECT_EQ(SignatureSettings::fromPreference(source, {}, {}, QStringLiteral("spid : 42"))
                  ->preference->reasonText,
              "spid : 42");
    // A colour that cannot be parsed is not replaced by the default: the exception leaves
    // fromPreference, and callers must expect it.
    source.colorGrap = QStringLiteral("grey");
    EXPECT_THROW(SignatureSettings::fromPreference(source, {}, {}, {}), std::invalid_argument);
}

}  // namespace
