// Signature presets: the setters the login binding uses, copies, the editor's change groups, saving an
// edited copy back, and the image of the settings document.
#include <gtest/gtest.h>

#include <QImage>
#include <QUuid>

#include "core/localization/locale_service.h"
#include "model/presets/standalone/signature_selected.h"
#include "model/presets/standalone/signature_settings.h"
#include "support/image_ink.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "workspace_model/presets/pattern_di_firma.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// The callers choose only the size, because the tests read the height to width ratio: 80 by 20
// gives the 0.25 that SettingsDocumentImage expects. The colour has full alpha, so the picture is
// opaque.
QByteArray pngOf(int width, int height) {
    return test::solidImage(width, height, 0xFF006400);
}

TEST(SignaturePreferenceSetters, LayoutNamesAndRatios) {
    // Each row gives a layout name, the layout it must select and the height to width ratio that
    // comes with it. Matching is exact and case-sensitive: "TOP" gives 1/6, while "Top" falls back
    // to LEFT with 0.25. Unknown, empty and absent names take the same fallback instead of
    // throwing.
    const std::vector<std::tuple<std::optional<QString>, SignatureLayout, double>> cases = {
        {QString("RIGHT"), SignatureLayout::RIGHT, 0.25},
        {QString("TOP"), SignatureLayout::TOP, 1.0 / 6},
        {QString("BOTTOM"), SignatureLayout::BOTTOM, 1.0 / 6},
        {QString("FULL"), SignatureLayout::FULL, 0.25},
        {QString("TEXT"), SignatureLayout::TEXT, 0.125},
        {QString("LEFT"), SignatureLayout::LEFT, 0.25},
        {QString("Top"), SignatureLayout::LEFT, 0.25},
        // Only the process interface knows WEXTORTOP; EMPTY is never the layout of a bound preset.
        {QString("WEXTORTOP"), SignatureLayout::LEFT, 0.25},
        {QString("EMPTY"), SignatureLayout::LEFT, 0.25},
        {QString(""), SignatureLayout::LEFT, 0.25},
        {std::nullopt, SignatureLayout::LEFT, 0.25},
    };
    for (const auto& [name, layout, ratio] : cases) {
        // A new preference for every row keeps a layout or ratio set by one name from carrying
        // over into the check of the next.
        SignaturePreference p;
        p.setLayout(name);
        EXPECT_EQ(p.layout, layout) << name.value_or("none").toStdString();
        // 1.0 / 6 has no exact binary form, so the ratios are compared with the few-ULP tolerance
        // of EXPECT_DOUBLE_EQ rather than bit for bit.
        EXPECT_DOUBLE_EQ(p.ratio, ratio);
    }
    // The name a layout is stored under reads back as that layout (EMPTY, never stored, as LEFT).
    for (const SignatureLayout layout :
         {SignatureLayout::LEFT, SignatureLayout::RIGHT, SignatureLayout::TOP, SignatureLayout::BOTTOM,
          SignatureLayout::FULL, SignatureLayout::TEXT, SignatureLayout::EMPTY}) {
        SignaturePreference p;
        p.setLayout(signatureLayoutName(layout));
        EXPECT_EQ(p.layout, layout == SignatureLayout::EMPTY ? SignatureLayout::LEFT : layout)
            << qPrintable(signatureLayoutName(layout));
    }
}

TEST(SignaturePreferenceSetters, ColoursNamesAndGroups) {
    SignaturePreference p;
    // The first argument is the text colour and the second the graphic colour. An absent value and
    // an empty one both end in the opaque default 0xFF1F1F1F.
    p.setColor(std::nullopt, QString(""));
    EXPECT_EQ(p.textColor, 0xFF1F1F1Fu);
    EXPECT_EQ(p.graphicColor, 0xFF1F1F1Fu);
    // Colours travel as unsigned decimal ARGB: 0xFF0000FF is written as 4278190335, and 4280229663
    // is 0xFF1F1F1F again. Opaque values lie above 2147483647, so a parser limited to signed 32
    // bits would reject them.
    p.setColor(QString::number(0xFF0000FFu), QStringLiteral("4280229663"));
    EXPECT_EQ(p.textColor, 0xFF0000FFu);
    EXPECT_EQ(p.graphicColor, 0xFF1F1F1Fu);
    // Decimal texts only here: the process twin also reads "0x" hexadecimal.
    for (const char* bad : {"abc", "0xFF000000"}) {
        EXPECT_THROW(p.setColor(QString::fromLatin1(bad), std::nullopt), std::invalid_argument) << bad;
        // A refused text must leave the earlier colour in place, so setColor may store the text
        // colour only once it has been parsed.
        EXPECT_EQ(p.textColor, 0xFF0000FFu);
    }

    // The three arguments are signer name, first name and surname. An empty signer name is
    // composed from the other two with a space between them; a given one wins over the
    // composition, as the next call shows.
    p.setSignerName(QString(""), QStringLiteral("Anna"), QStringLiteral("Bianchi"));
    EXPECT_EQ(p.signerName, "Anna Bianchi");
    p.setSignerName(QStringLiteral("A. B."), QStringLiteral("Anna"), QStringLiteral("Bianchi"));
    EXPECT_EQ(p.signerName, "A. B.");
    p.setSignerName(std::nullopt, std::nullopt, std::nullopt);
    // With all three parts absent the separator is still written, so the result is one space and
    // not an empty string. A caller that tests signerName with isEmpty() will not see this as a
    // missing name.
    EXPECT_EQ(p.signerName, " ");
    EXPECT_EQ(p.name, "");
    EXPECT_EQ(p.surname, "");

    SignatureSettings s;
    for (const auto& [text, group] : std::vector<std::pair<std::optional<QString>, SettingsGroup>>{
             {QString("personal"), SettingsGroup::personal},
             {QString("group"), SettingsGroup::group},
             {QString("Personal"), SettingsGroup::all},
             {std::nullopt, SettingsGroup::all}}) {
        // The same settings object goes through all rows on purpose. After "group", the wrongly
        // cased "Personal" must actively write SettingsGroup::all; a setter that ignored unknown
        // texts would leave SettingsGroup::group and fail here.
        s.setGroup(text);
        EXPECT_EQ(s.group, group);
    }
}

TEST(SignatureSettingsCopies, CloneSharesAppearanceButNotIdentity) {
    SignatureSettings s;
    s.key = QStringLiteral("def-c");
    s.text = QStringLiteral("something");
    s.refreshPreview = false;
    s.reason = true;
    s.preference->imgKey = QStringLiteral("img-1");
    s.preference->uploadedImage = QByteArray("bytes");
    s.preference->fontSize = 20;
    // The clone keeps key, reason and the preference values, but starts with an empty text and
    // with refreshPreview back on, whatever the source held. That is why the source is given the
    // opposite of both above.
    auto copy = s.clone();
    EXPECT_EQ(copy->key, "def-c");
    EXPECT_EQ(copy->text, "");
    EXPECT_TRUE(copy->refreshPreview);
    EXPECT_TRUE(copy->reason);
    EXPECT_EQ(copy->preference->imgKey, "img-1");
    EXPECT_EQ(copy->preference->fontSize, 20);
    // This compares addresses, not bytes: the copied QByteArray must still share its buffer with
    // the source. constData() is used because a non-const data() call would detach the array and
    // make the addresses differ.
    EXPECT_EQ(copy->preference->uploadedImage.constData(), s.preference->uploadedImage.constData());
    // The preference object itself must be a separate one, otherwise editing the clone would
    // change the stored preset before changeSelected is called.
    EXPECT_NE(copy->preference, s.preference);
}

TEST(SignatureSettingsCopies, ImageAndTextEditability) {
    SignatureSettings s;
    s.preference->layout = SignatureLayout::LEFT;
    EXPECT_TRUE(s.isImgTextEditable());
    EXPECT_FALSE(s.isImgTextResettable());
    // An uploaded image swaps the two answers: the image text can no longer be edited, but it can
    // be reset.
    s.preference->uploadedImage = QByteArray("x");
    EXPECT_FALSE(s.isImgTextEditable());
    EXPECT_TRUE(s.isImgTextResettable());
    // The uploaded bytes are still held here, so the layout alone turns resetting off.
    s.preference->layout = SignatureLayout::TEXT;
    EXPECT_FALSE(s.isImgTextResettable());
    // Going back to LEFT restores the state in which resetting was allowed, so the next check
    // depends only on the editable flag.
    s.preference->layout = SignatureLayout::LEFT;
    s.editable = false;
    EXPECT_FALSE(s.isImgTextResettable());
}

TEST(SignatureSettingsCopies, ChangeSelectedCopiesBackAndRecomposes) {
    SignatureSettings stored;
    stored.key = QStringLiteral("def-l");
    stored.desc = QStringLiteral("mine");
    stored.preference->setLayout(QStringLiteral("LEFT"));
    stored.preference->imgKey = QStringLiteral("old-key");
    stored.preference->name = QStringLiteral("Anna");

    auto edited = stored.clone();
    // Key, description and the preference's first name are changed only to prove that
    // changeSelected leaves them alone; the time stamp flag, layout and signer name are the values
    // that must arrive in the stored preset.
    edited->key = QStringLiteral("other");
    edited->desc = QStringLiteral("other");
    edited->tsp = true;
    edited->preference->layout = SignatureLayout::TOP;
    edited->preference->signerName = QStringLiteral("A. B.");
    edited->preference->textPattern = QStringLiteral("ok");
    edited->preference->name = QStringLiteral("Other");
    // changeSelected is a task, and runTask drives it to its end, so the composed image and the
    // ratio are ready when the checks read them.
    test::runTask(stored.changeSelected(edited));
    EXPECT_EQ(stored.key, "def-l");
    EXPECT_EQ(stored.desc, "mine");
    EXPECT_TRUE(stored.tsp);
    EXPECT_EQ(stored.preference->layout, SignatureLayout::TOP);
    EXPECT_EQ(stored.preference->signerName, "A. B.");
    EXPECT_EQ(stored.preference->name, "Anna");
    EXPECT_EQ(stored.preference->imgKey, "old-key");  // no uploaded image: key kept
    const QImage complete = QImage::fromData(stored.preference->completeImage);
    // The test has to stop on a null image, since its width and height are zero and the ratio
    // below would be 0/0.
    ASSERT_FALSE(complete.isNull());
    // The ratio is measured on the composed picture and not taken from the fixed 1/6 of the TOP
    // layout. The cast matters: integer division would give 0 for any picture wider than it is
    // high.
    EXPECT_DOUBLE_EQ(stored.preference->ratio, double(complete.height()) / complete.width());

    edited->preference->uploadedImage = pngOf(40, 20);
    test::runTask(stored.changeSelected(edited));
    // QUuid turns a text that is no UUID, such as "old-key", into the null value. A non-null
    // random UUID therefore proves that saving an uploaded image replaced the key with a newly
    // made one.
    const QUuid key(stored.preference->imgKey);
    EXPECT_FALSE(key.isNull());
    EXPECT_EQ(key.version(), QUuid::Random);
    EXPECT_EQ(stored.preference->uploadedImage, edited->preference->uploadedImage);
}

TEST(SignaturePreferenceImage, SettingsDocumentImage) {
    auto p = std::make_shared<SignaturePreference>();
    p->setLayout(QStringLiteral("FULL"));
    const QByteArray png = pngOf(80, 20);
    test::runTask(p->initImage(QStringLiteral("k1"), QString::fromLatin1(png.toBase64())));
    EXPECT_EQ(p->uploadedImage, png);
    EXPECT_EQ(p->imgKey, "k1");
    // For FULL with an image, the complete appearance is the upload itself, byte for byte, and its
    // ratio is 20/80 = 0.25.
    EXPECT_EQ(p->completeImage, png);
    EXPECT_DOUBLE_EQ(p->ratio, 0.25);

    // Not Base64, or larger than an upload may be: the image is refused and the preset keeps its
    // signer-name appearance.
    for (const QString& bad :
         {QStringLiteral("!!!"), QString::fromLatin1(QByteArray(1000001, 'a').toBase64())}) {
        auto q = std::make_shared<SignaturePreference>();
        q->setLayout(QStringLiteral("LEFT"));
        test::runTask(q->initImage(QStringLiteral("k2"), bad));
        EXPECT_TRUE(q->uploadedImage.isEmpty());
        // The key is taken over only together with an accepted image, so "k2" is dropped, and the
        // ratio stays at the 0.25 that setLayout gave LEFT.
        EXPECT_EQ(q->imgKey, "");
        EXPECT_TRUE(q->completeImage.isEmpty());
        EXPECT_DOUBLE_EQ(q->ratio, 0.25);
    }

    // Without an image the complete appearance is composed from the signer name.
    auto r = std::make_shared<SignaturePreference>();
    r->setLayout(QStringLiteral("TOP"));
    r->setSignerName(std::nullopt, QStringLiteral("Anna"), QStringLiteral("Bianchi"));
    r->textPattern = QStringLiteral("x");
    // An absent image is no error: the key "k3" is ignored, a built image is made, and the ratio
    // is measured on the result instead of staying at the 1/6 of TOP.
    test::runTask(r->initImage(QStringLiteral("k3"), std::nullopt));
    EXPECT_EQ(r->imgKey, "");
    EXPECT_FALSE(r->builtImage.isEmpty());
    const QImage complete = QImage::fromData(r->completeImage);
    EXPECT_DOUBLE_EQ(r->ratio, double(complete.height()) / complete.width());
}

TEST(SignatureSelectedGroups, ChangesAreToldPerGroup) {
    SignatureSettings preset;
    preset.key = QStringLiteral("p");
    preset.preference->setLayout(QStringLiteral("LEFT"));
    preset.preference->signerName = QStringLiteral("Anna Bianchi");
    preset.preference->textPattern = QStringLiteral("Firmato da %n");

    SignatureSelected selected;
    EXPECT_FALSE(selected.isEditable());
    // set works on a copy with its own preference object, so edits in the working copy do not
    // reach the preset.
    selected.set(preset);
    EXPECT_TRUE(selected.isEditable());
    EXPECT_NE(selected.workingCopy->preference, preset.preference);
    // setActual takes the current values as the baseline. Each apply method compares its own group
    // with that baseline, so right after this call none of the three reports a change.
    selected.setActual();
    EXPECT_FALSE(selected.applyImgChanges());
    EXPECT_FALSE(selected.applyTxtChanges());
    EXPECT_FALSE(selected.applyOtherChanges());

    // This reference points into the working copy's preference, so it is used only before cancel
    // and reset are called.
    auto& p = *selected.workingCopy->preference;
    p.signerName.clear();
    // A cleared signer name counts as a change and is also filled in again. The call moves the
    // baseline as well, which is why repeating it reports nothing.
    EXPECT_TRUE(selected.applyImgChanges());
    EXPECT_EQ(p.signerName, "Anna Bianchi");
    EXPECT_FALSE(selected.applyImgChanges());

    p.fontSize = 14;
    EXPECT_TRUE(selected.applyTxtChanges());
    EXPECT_EQ(selected.lastFontSize, 14);
    p.textPattern.clear();
    // An emptied pattern is handled like an emptied signer name: the change is reported, the
    // former pattern comes back, and the next call is quiet.
    EXPECT_TRUE(selected.applyTxtChanges());
    EXPECT_EQ(p.textPattern, "Firmato da %n");
    EXPECT_FALSE(selected.applyTxtChanges());

    p.scale = true;
    selected.workingCopy->ltv = true;
    // scale belongs to the preference and ltv to the settings around it, yet both fall into this
    // group: one call reports them together and records both.
    EXPECT_TRUE(selected.applyOtherChanges());
    EXPECT_TRUE(selected.lastScale && selected.lastLtv);
    EXPECT_FALSE(selected.applyOtherChanges());

    selected.editing = selected.changed = true;
    selected.workingCopy->refreshPreview = false;
    // cancel clears both flags and asks for a new preview but keeps the working copy, which is
    // still read below. Only reset makes the selection non-editable again.
    selected.cancel();
    EXPECT_FALSE(selected.editing || selected.changed);
    EXPECT_TRUE(selected.workingCopy->refreshPreview);
    selected.reset();
    EXPECT_FALSE(selected.isEditable());
}

using PatternDiFirmaNames = test::ServicesTest;

TEST_F(PatternDiFirmaNames, TranslatedPatternsUseThePlaceholders) {
    // The pattern names are translated texts, so the language has to be in force before any of
    // them is read; a failed change ends the test here.
    ASSERT_TRUE(test::runTask(LocaleService::instance().change(LanguageTypes::english)));
    EXPECT_EQ(PatternDiFirmaExt::name(PatternDiFirma::patter01), "Signed by %n %s on %d");
    // For the other patterns only the adjacent "%n %s" is fixed, which leaves translators free to
    // change the wording around it.
    for (auto pattern : {PatternDiFirma::patter02, PatternDiFirma::patter03, PatternDiFirma::patter04,
                         PatternDiFirma::patter05})
        EXPECT_TRUE(PatternDiFirmaExt::name(pattern).contains("%n %s")) << int(pattern);
}

}  // namespace
