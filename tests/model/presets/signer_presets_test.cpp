// The signer's preset list: lookups, the working preset and its layout previews.
#include <gtest/gtest.h>

#include <QImage>

#include "model/signer/standalone/signer.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// Builds a list entry without a composed image. An unknown layout name would silently become LEFT.
std::shared_ptr<SignatureSettings> preset(const QString& key, const char* layout = "LEFT") {
    auto p = std::make_shared<SignatureSettings>();
    p->key = key;
    p->preference->setLayout(QString::fromLatin1(layout));
    p->preference->setSignerName(std::nullopt, QStringLiteral("Anna"), QStringLiteral("Bianchi"));
    p->preference->textPattern = QStringLiteral("Firmato da %n %s");
    p->preference->fontFamily = QStringLiteral("Nanum");
    return p;
}

// The signer is one shared instance, so every test starts from a newly assigned list: a as LEFT, b
// as TOP, c as TEXT.
class SignerPresetsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        signer().signatureSettings = {preset("a"), preset("b", "TOP"), preset("c", "TEXT")};
    }
    static Signer& signer() { return Signer::instance(); }
    QStringList lines;
};

TEST_F(SignerPresetsTest, LookupsFallBackToLastUsedThenFirst) {
    // Reading the last used key before one is set throws. The lookups below cope with that state
    // and answer the first preset.
    EXPECT_THROW(signer().lastPrefKey(), std::logic_error);
    EXPECT_EQ(signer().getSignatureSettingsByPrefKey("zz")->key, "a");
    signer().setLastPrefKey("b");
    EXPECT_EQ(signer().getSignatureSettingsByPrefKey("c")->key, "c");
    EXPECT_EQ(signer().getSignatureSettingsByPrefKey("zz")->key, "b");
    EXPECT_EQ(signer().getSignatureSettingsByIndex(2)->key, "c");
    // An index outside the list, below or above, falls back to the last used preset b and not to
    // the first.
    EXPECT_EQ(signer().getSignatureSettingsByIndex(-1)->key, "b");
    EXPECT_EQ(signer().getSignatureSettingsByIndex(3)->key, "b");
    // A remembered key that no longer names a preset is passed over, so the lookup goes on to the
    // first entry.
    signer().setLastPrefKey("gone");
    EXPECT_EQ(signer().getSignatureSettingsByPrefKey("zz")->key, "a");

    signer().reset();
    EXPECT_TRUE(signer().isSignatureSettingsEmpty());
    // With an empty list there is nothing to fall back to and the result is null, so callers have
    // to check the pointer.
    EXPECT_EQ(signer().getSignatureSettingsByPrefKey("a"), nullptr);
    EXPECT_EQ(signer().getSelectedSettings(), nullptr);
}

TEST_F(SignerPresetsTest, WorkingPresetIsACopy) {
    EXPECT_EQ(signer().getSelectedSettings()->key, "a");  // blank working copy: the chosen preset
    signer().setSelectedPreview(QStringLiteral("b"));
    const auto working = signer().getSelectedSettings();
    // These are pointer comparisons: edits must land in the working copy itself, and the list
    // entry must be another object.
    EXPECT_EQ(working, signer().selected.workingCopy);
    EXPECT_EQ(working->key, "b");
    EXPECT_NE(working, signer().signatureSettings[1]);

    // Preset b already has TOP, so choosing it again is no change. Only a different layout sets
    // the flag.
    signer().setSelectedLayout(SignatureLayout::TOP);
    EXPECT_FALSE(signer().selected.changed);
    signer().setSelectedLayout(SignatureLayout::RIGHT);
    EXPECT_TRUE(signer().selected.changed);
    EXPECT_EQ(signer().signatureSettings[1]->preference->layout, SignatureLayout::TOP);

    // Restoring takes the values from the list entry, which is why the RIGHT chosen above must not
    // have reached it.
    signer().setRestorePreview();
    EXPECT_EQ(signer().selected.workingCopy->preference->layout, SignatureLayout::TOP);

    signer().resetSelectedPreview();
    EXPECT_EQ(signer().selectedPrefKey, "");
    EXPECT_FALSE(signer().selected.isEditable());
}

TEST_F(SignerPresetsTest, SavedWorkingPresetGoesBackIntoTheList) {
    signer().setSelectedPreview(QStringLiteral("a"));
    signer().selected.workingCopy->preference->layout = SignatureLayout::BOTTOM;
    signer().selected.workingCopy->reason = true;
    // The task writes the working copy back and also composes its image, so the stored entry is
    // checked after it has ended.
    test::runTask(signer().changeSelected());
    const auto& stored = *signer().signatureSettings[0];
    EXPECT_EQ(stored.preference->layout, SignatureLayout::BOTTOM);
    EXPECT_TRUE(stored.reason);
    EXPECT_FALSE(stored.preference->completeImage.isEmpty());
}

TEST_F(SignerPresetsTest, PreviewsAreComposedOnlyWhenAsked) {
    signer().setSelectedPreview(QStringLiteral("c"));
    test::runTask(signer().initMapPreferences());
    // EMPTY gets no preview, and asking for it gives no value instead of an empty image.
    EXPECT_EQ(signer().previews.size(), 6);
    // Composing the previews also records the selected key as the last used one.
    EXPECT_EQ(signer().lastPrefKey(), "c");
    EXPECT_FALSE(signer().selected.workingCopy->refreshPreview);
    EXPECT_TRUE(signer().getPreviewByKey(SignatureLayout::TEXT).has_value());
    EXPECT_FALSE(signer().getPreviewByKey(SignatureLayout::EMPTY).has_value());
    EXPECT_EQ(lines.filter("SIGNER         : INIT.MAP.PREFERENCES c||SIZE: 6|MILLS:").size(), 1);

    // The key is assigned directly, past setSelectedPreview, so nothing asks for a refresh. The
    // last used key stays c, which shows that the call ends before recording a.
    signer().selectedPrefKey = QStringLiteral("a");
    signer().previews.clear();
    test::runTask(signer().initMapPreferences());  // nothing asked: nothing composed
    EXPECT_TRUE(signer().previews.isEmpty());
    EXPECT_EQ(signer().lastPrefKey(), "c");
}

// The previews compose in the background: what happens to the selection meanwhile decides what is shown.
TEST_F(SignerPresetsTest, PreviewsComposedInTheBackgroundYieldToALaterRefreshOrAReset) {
    signer().setSelectedPreview(QStringLiteral("c"));
    // The task is held back while the selection is cleared. Its previews belong to a selection
    // that is gone and must not appear.
    auto dropped = signer().initMapPreferences();
    signer().resetSelectedPreview();
    test::runTask(std::move(dropped));
    EXPECT_TRUE(signer().previews.isEmpty());

    // An edit while the first refresh runs: the later refresh's previews are the ones kept.
    signer().setSelectedPreview(QStringLiteral("c"));
    const auto working = signer().selected.workingCopy;
    auto first = signer().initMapPreferences();
    // The working copy is edited while the first refresh is pending. Setting refreshPreview again
    // is what makes the second call compose.
    working->preference->signerName = QStringLiteral("Edited Name");
    working->refreshPreview = true;
    auto second = signer().initMapPreferences();
    // Both tasks are run to their end, because the result must not depend on the first one being
    // abandoned.
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    ASSERT_EQ(signer().previews.size(), 6);
    // The kept preview is the edited name's: as wide as that composition, not as the first name's. (The
    // bytes are not compared: glyph edges drawn on another thread may differ by a shade.)
    const QSize edited =
        QImage::fromData(
            test::runTask(working->preference->createCompleteSignatureImage(SignatureLayout::LEFT)))
            .size();
    // The old name is put back only to measure its width. The drawn name is part of the LEFT
    // canvas, so another name gives another width.
    working->preference->signerName = QStringLiteral("Anna Bianchi");
    const QSize unedited =
        QImage::fromData(
            test::runTask(working->preference->createCompleteSignatureImage(SignatureLayout::LEFT)))
            .size();
    // Without this difference the next check would pass whichever refresh had won.
    ASSERT_NE(edited, unedited);
    EXPECT_EQ(QImage::fromData(signer().previews.value(SignatureLayout::LEFT)).size(), edited);
    EXPECT_FALSE(working->refreshPreview);
}

}  // namespace
