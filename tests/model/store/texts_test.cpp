// Translations, the error-message tables and the shared utilities.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include "core/app/app_engine.h"
#include "core/localization/errors.h"
#include "core/localization/locale_service.h"
#include "core/storage/local_preferences.h"
#include "core/utils/string.h"
#include "core/utils/utils.h"
#include "model/store/shared/store_service.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;

namespace {

// Checks how a language file becomes the texts the program shows, and the small helpers for names,
// numbers, dates and masking. A test puts a language file in a temporary l10n folder, points
// VELMORA_ASSETS_DIR at it through this class, runs a language change to its end and then reads
// texts through LocaleService. The variable must be set before the change starts. The current
// language and its map sit in a shared instance, so what a key gives depends on the changes made
// earlier in the test. The helper tests at the end need no language.
class ScopedAssetsDir {
public:
    explicit ScopedAssetsDir(const QString& path) { qputenv("VELMORA_ASSETS_DIR", path.toUtf8()); }
    // Removes the variable and does not restore an earlier value, so two of these must not
    // overlap: the end of one would take the folder away from the other.
    ~ScopedAssetsDir() { qunsetenv("VELMORA_ASSETS_DIR"); }
};

class TextsTest : public test::ServicesTest {
protected:
    // Runs the change task to its end before returning, so the next lookup sees its outcome. The
    // answer is false when the file cannot be used or when a later change has overtaken this one.
    static bool change(LanguageTypes language) {
        return test::runTask(LocaleService::instance().change(language));
    }
};

// Relies on no language having been loaded: a lookup then answers with a readable form of the key,
// and the key is noted in the preferences store under "test_tr".
TEST_F(TextsTest, WithoutTranslationsKeysBecomeReadableAndAreRecordedOnce) {
    struct Case {
        QString key, text;
    };
    // Single underscores between words become spaces and the words get capitals, so a_dash_title
    // gives "A Dash Title". Dots stay, so label.brand.name gains one capital at the front. A
    // leading or doubled underscore leaves the key as it is.
    for (const auto& c : std::vector<Case>{{"label.brand.name", "Label.brand.name"},
                                           {"a_dash_title", "A Dash Title"},
                                           {"_leading", "_leading"},
                                           {"two__in_a_row", "two__in_a_row"},
                                           {"", ""}}) {
        EXPECT_EQ(LocaleService::translate(c.key), c.text) << c.key.toStdString();
        // The parameter has no placeholder to fill here, so both lookups must agree.
        EXPECT_EQ(LocaleService::translateParams(c.key, {"x"}), c.text);
    }
    // The loop has already asked for this key twice, once by each method; asking a third time must
    // not add a second entry.
    LocaleService::translate("a_dash_title");
    const auto asked = LocalPreferences::store().getStringList("test_tr");
    // Stops the test when nothing was recorded, because the list is dereferenced below.
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->count("a_dash_title"), 1);
    // The list keeps the order of asking, so the first key of the table stands first.
    EXPECT_EQ(asked->first(), "label.brand.name");
    EXPECT_FALSE(AppEngine::instance().brandIsVelmora());
}

TEST_F(TextsTest, LoadedLanguageTranslatesAndFillsParameters) {
    QTemporaryDir assets;
    test::writeFile(assets.path() + "/l10n/lang_en.json",
                    R"({"label.brand.name":" Velmora ","p":"%1 and %2, again %1","n":12,"empty":""})");
    // Declared after the folder, so it is destroyed before it: the variable is gone by the time
    // the folder is deleted.
    ScopedAssetsDir scoped(assets.path());
    ASSERT_TRUE(change(LanguageTypes::english));
    EXPECT_EQ(LocaleService::instance().currentLanguage(), LanguageTypes::english);
    // The file writes the brand with a blank on both sides, and it is still recognised.
    EXPECT_TRUE(AppEngine::instance().brandIsVelmora());
    EXPECT_FALSE(AppEngine::instance().brandIsRondel());
    // Once a map is loaded an unknown key gives an empty text, no longer its readable form.
    EXPECT_EQ(LocaleService::translate("missing.key"), "");
    // The file holds a bare number here; it is read as its text.
    EXPECT_EQ(LocaleService::translate("n"), "12");
    struct Case {
        QStringList parameters;
        QString text;
    };
    // Placeholders are replaced one after the other over the whole text, at every place they
    // occur. With "[%2]" and "B" the first step gives "[%2] and %2, again [%2]" and the second
    // "[B] and B, again [B]". A placeholder without a parameter stays as written.
    for (const auto& c :
         std::vector<Case>{{{"A", "B"}, "A and B, again A"},
                           {{"A"}, "A and %2, again A"},
                           {{}, "%1 and %2, again %1"},
                           // A first parameter holding the second placeholder is replaced again.
                           {{"[%2]", "B"}, "[B] and B, again [B]"}})
        EXPECT_EQ(LocaleService::translateParams("p", c.parameters), c.text);
    EXPECT_EQ(LocaleService::translateParams("empty", {"A"}), "");
}

TEST_F(TextsTest, ChangeToAMissingOrBrokenFileKeepsTheOldMap) {
    ASSERT_TRUE(change(LanguageTypes::italiano));  // the brand's own file
    const QString italian = LocaleService::translate("code.error.sign.otp");
    // Without this check the comparisons below could pass with an empty text on both sides.
    EXPECT_FALSE(italian.isEmpty());
    QTemporaryDir assets;
    ScopedAssetsDir scoped(assets.path());
    // The first content is valid JSON but not an object, the second is not JSON at all; both must
    // be refused alike.
    for (const QByteArray& broken : {QByteArray("[1]"), QByteArray("{not json")}) {
        test::writeFile(assets.path() + "/l10n/lang_en.json", broken);
        EXPECT_FALSE(change(LanguageTypes::english));
        // The current language moves to English although the load failed, while the texts stay
        // Italian. Code that asks for the language cannot conclude from it which map is in use.
        EXPECT_EQ(LocaleService::instance().currentLanguage(), LanguageTypes::english);
        EXPECT_EQ(LocaleService::translate("code.error.sign.otp"), italian);
    }
}

TEST_F(TextsTest, AnOverlappingChangeLeavesTheCurrentLanguagesMap) {
    auto& locale = LocaleService::instance();
    // The English load starts first, the Italian one is asked for before it finishes.
    auto english = locale.change(LanguageTypes::english);
    auto italian = locale.change(LanguageTypes::italiano);
    // Reports false although its file is fine: Italian was asked for in the meantime, so the late
    // English result must not replace the map.
    EXPECT_FALSE(test::runTask(std::move(english)));
    EXPECT_TRUE(test::runTask(std::move(italian)));
    EXPECT_EQ(locale.currentLanguage(), LanguageTypes::italiano);
    // Reads a text as well as the language, because the two can differ after a failed change.
    EXPECT_EQ(LocaleService::translate("modal.file.sign.file.saveas"), "Salva il documento firmato");
}

// Qt's own buttons and dialogs speak the chosen language too, and English again after a change back.
TEST_F(TextsTest, QtsOwnTextsFollowTheChosenLanguage) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(folder + "/qtbase_it.qm"))
        GTEST_SKIP() << "Qt's translations are missing (qt6-translations-l10n, installed by scripts/setup)";
    // Looks the text up again at each call, so the same request can be compared under both
    // languages.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    ASSERT_TRUE(change(LanguageTypes::italiano));
    EXPECT_EQ(cancel(), "Annulla");
    ASSERT_TRUE(change(LanguageTypes::english));
    // English is the language of Qt's source texts, so this is what comes back when no translation
    // applies.
    EXPECT_EQ(cancel(), "Cancel");
}

TEST_F(TextsTest, BothTranslationFilesHoldTheSameKeys) {
    ASSERT_TRUE(change(LanguageTypes::italiano));
    QStringList missingInEnglish;
    const QStringList keys = {"label.brand.name",
                              "code.error.sign.generic",
                              "code.error.auth.failed",
                              "modal.file.sign.file.saveas",
                              "modal.file.sign.download.choose.folder",
                              "modal.settings.log.download.choose.folder",
                              "v3.complete.es.sms.text"};
    // A missing key gives an empty text once a language is loaded, so this catches absent keys as
    // well as empty texts.
    for (const QString& key : keys)
        EXPECT_FALSE(LocaleService::translate(key).isEmpty()) << key.toStdString();
    ASSERT_TRUE(change(LanguageTypes::english));
    for (const QString& key : keys)
        EXPECT_FALSE(LocaleService::translate(key).isEmpty()) << key.toStdString();
    // Read straight from the program's resources, past the service, so the complete key sets can
    // be compared and not just the sample above.
    const QByteArray it = test::readFile(":/brand/assets/l10n/lang_it.json");
    const QByteArray en = test::readFile(":/brand/assets/l10n/lang_en.json");
    // Collects the top-level keys in sorted order, so the order of entries in the files does not
    // matter.
    const auto keysOf = [](const QByteArray& bytes) {
        QStringList result;
        const auto document = nlohmann::json::parse(bytes.toStdString());
        for (const auto& [key, value] : document.items()) result << QString::fromStdString(key);
        result.sort();
        return result;
    };
    EXPECT_EQ(keysOf(it), keysOf(en));
}

// The preset editor and the field popup name the same option the same way, in both languages.
TEST_F(TextsTest, OneOptionHasOneWording) {
    for (const LanguageTypes language : {LanguageTypes::italiano, LanguageTypes::english}) {
        // Stops if the load fails, since the lookups would otherwise compare texts of the language
        // before.
        ASSERT_TRUE(change(language));
        EXPECT_EQ(LocaleService::translate("sett.signatures.other.scale.title"),
                  LocaleService::translate("mdl.field.settings.scale"));
    }
}

TEST_F(TextsTest, ErrorTablesGiveExactlyTheirKeys) {
    struct Case {
        QString code, authentication, signing;
    };
    // Each code has one key for signing in and another for signing: 019 is a general failure in
    // the first and an OTP error in the second. Codes match exactly, so "c001" in small letters
    // and " 019" with a blank fall to the general keys, as the empty code does.
    const std::vector<Case> cases = {
        {"009", "code.error.auth.failed", "code.error.sign.param"},
        {"010", "code.error.auth.failed", "code.error.sign.auth"},
        {"010A", "code.error.auth.failed", "code.error.sign.auth"},
        {"030", "code.error.auth.failed", "code.error.sign.auth"},
        {"019", "code.error.auth.failed", "code.error.sign.otp"},
        {"027", "code.error.auth.failed.ext", "code.error.sign.blocked"},
        {"127", "code.error.auth.failed.ext", "code.error.sign.expired"},
        {"028", "code.error.auth.user.disabled", "code.error.sign.disabled"},
        {"C001", "code.error.auth.call.error", "v3.error.client.timeout"},
        {"C002", "code.error.auth.call.error", "v3.error.client.call.error"},
        {"C003", "code.error.auth.call.error", "v3.error.client.status.code"},
        {"C004", "code.error.auth.failed", "v3.error.client.get.signer"},
        {"C010", "code.error.auth.failed", "v3.error.client.login"},
        {"C050", "code.error.auth.failed", "v3.error.client.parser.json"},
        {"C060", "code.error.auth.failed", "v3.error.client.cades.error"},
        {"A.CALL", "code.error.auth.call.error", "v3.error.clx.client.error"},
        {"A.TENANT", "code.error.auth.failed", "v3.error.clx.tenant.wrong"},
        {"A.GENERIC", "code.error.auth.failed", "v3.error.clx.generic.error"},
        {"A.TIMEOUT", "code.error.auth.failed", "v3.error.clx.client.timeout"},
        {"A.SLOWLINK", "code.error.auth.failed", "v3.error.clx.slow.link"},
        {"A.RESPEMPTY", "code.error.auth.failed", "v3.error.clx.response.error"},
        {"A.PUTDOC", "code.error.auth.failed", "v3.error.clx.put.docs.error"},
        {"A.PUTPROC", "code.error.auth.failed", "v3.error.clx.put.proces.error"},
        {"A.SEAL", "code.error.auth.failed", "v3.error.clx.seal.notfound"},
        {"", "code.error.auth.failed", "code.error.sign.generic"},
        {"c001", "code.error.auth.failed", "code.error.sign.generic"},
        {" 019", "code.error.auth.failed", "code.error.sign.generic"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageErrors::authenticationKey(c.code), c.authentication) << c.code.toStdString();
        EXPECT_EQ(MessageErrors::signingKey(c.code), c.signing) << c.code.toStdString();
    }
    // Without a file the answers are the keys' readable forms; with one, the texts.
    EXPECT_EQ(MessageErrors::signing("019"), "Code.error.sign.otp");
    // Has to come after the check above, which needs the state without a loaded language.
    ASSERT_TRUE(change(LanguageTypes::english));
    EXPECT_EQ(MessageErrors::signing("019"), LocaleService::translate("code.error.sign.otp"));
    // Rules out that the line above compared two empty texts.
    EXPECT_NE(MessageErrors::signing("019"), "");
}

// Every refusal of a PDF at confirmation says what to do next, in both languages, in words that fit the
// interface that tells it: the workspace's person holds the file and can make a copy to sign or sign it in a
// P7M envelope; the process interface's signer cannot replace a document of the case and is sent to the
// case's sender. A cause added to the table without its way on fails here.
TEST_F(TextsTest, EveryRefusalNamesAWayOnThatItsInterfaceOffers) {
    struct Action {
        QString english, italian;
    };
    // The phrases are compared with regard to case, so "Sign it" and "sign it" differ by where
    // they stand in the sentence. A reworded translation needs the same change here.
    const QHash<QString, Action> workspace = {
        {"DOCUMENT.PROTECTED",
         {"print it to a PDF and sign that copy", "stampalo in PDF e firma quella copia"}},
        {"DOCUMENT.DAMAGED", {"Save it again from a viewer", "Salvalo di nuovo da un visualizzatore"}},
        {"DOCUMENT.CERTIFIED", {"sign it in a P7M envelope", "firmalo in una busta P7M"}},
        {"DOCUMENT.SIGNATURES", {"Sign it in a P7M envelope", "Firmalo in una busta P7M"}},
        {"DOCUMENT.CHANGED", {"sign it in a P7M envelope", "firmalo in una busta P7M"}},
        {"DOCUMENT.FIELD", {"sign it in a P7M envelope", "firmalo in una busta P7M"}},
        {"DOCUMENT.UNREADABLE",
         {"save the file again from a viewer", "salva di nuovo il file da un visualizzatore"}},
    };
    // One phrase serves all causes, because this reader's way on does not depend on what is wrong
    // with the document.
    const Action process = {"Ask the sender of the case for a copy",
                            "Chiedi al mittente della pratica una copia"};
    // What the process interface's signer cannot do: make a copy, or choose an envelope.
    const Action notInProcess = {"that copy", "quella copia"};
    // Equal sizes here, together with the lookup of each cause below, catch a cause added on one
    // side alone.
    ASSERT_EQ(MessageErrors::refusalCauses().size(), workspace.size());
    for (const LanguageTypes language : {LanguageTypes::italiano, LanguageTypes::english}) {
        ASSERT_TRUE(change(language));
        const bool english = language == LanguageTypes::english;
        const auto in = [english](const Action& action) { return english ? action.english : action.italian; };
        for (const QString& cause : MessageErrors::refusalCauses()) {
            // Must stop the test before the phrase is used: an unknown cause would give an empty
            // phrase from the constant hash, and every text contains an empty one.
            ASSERT_TRUE(workspace.contains(cause)) << cause.toStdString();
            // Same cause and same field name for both readers, so a difference in the texts comes
            // from the reader alone.
            const QString local = MessageErrors::refusal(cause, RefusalReader::workspace, "Signature1");
            const QString remote = MessageErrors::refusal(cause, RefusalReader::process, "Signature1");
            const std::string where = cause.toStdString() + (english ? " en" : " it");
            EXPECT_TRUE(local.contains(in(workspace[cause]))) << where << ": " << local.toStdString();
            EXPECT_TRUE(remote.contains(in(process))) << where << ": " << remote.toStdString();
            EXPECT_FALSE(remote.contains(in(notInProcess))) << where << ": " << remote.toStdString();
            // Wider than the phrase check: no mention of this envelope may reach the process
            // reader, however it is worded.
            EXPECT_FALSE(remote.contains("P7M")) << where << ": " << remote.toStdString();
            // The signature that would read otherwise, or the field that cannot be drawn, is named in both.
            if (cause == "DOCUMENT.SIGNATURES" || cause == "DOCUMENT.FIELD") {
                EXPECT_TRUE(local.contains("\"Signature1\"")) << local.toStdString();
                EXPECT_TRUE(remote.contains("\"Signature1\"")) << remote.toStdString();
            }
        }
        // An unknown cause is told as a document that cannot be read, with its way on.
        EXPECT_EQ(MessageErrors::refusal("DOCUMENT.ELSE", RefusalReader::process),
                  MessageErrors::refusal("DOCUMENT.UNREADABLE", RefusalReader::process));
        // The headline over refusals of every PDF points at the way on told beside each name; a document the
        // workspace can no longer read at the start of a run says how to read it again.
        EXPECT_TRUE(MessageErrors::signing("DOCUMENT.REFUSED")
                        .contains(english ? QString("what to do") : QString("cosa fare")));
        // The same code has another text here than in a refusal at confirmation: this one says to
        // close and reopen the document, the other to save it again from a viewer.
        EXPECT_TRUE(MessageErrors::signing("DOCUMENT.UNREADABLE")
                        .contains(english ? QString("Close it, open it again")
                                          : QString("Chiudilo, aprilo di nuovo")));
    }
}

TEST(Utils, ExtensionsAndCounters) {
    struct ExtensionCase {
        QString name, extension;
    };
    for (const auto& c : std::vector<ExtensionCase>{{"contract.pdf", "pdf"},
                                                    {"contract.pdf.p7m", "p7m"},
                                                    {".bashrc", ""},
                                                    {"README", ""},
                                                    {"/home/u/my.folder/report", ""},
                                                    {"C:\\a.b\\report", ""},
                                                    {"/home/u/my.folder/report.docx", "docx"}})
        EXPECT_EQ(Utils::getExtension(c.name), c.extension) << c.name.toStdString();
    struct RemoveCase {
        QString name, extension, result;
    };
    // The ending is removed as often as it repeats, so contract.pdf.p7m.p7m loses both. Capitals
    // matter, so .P7M stays when p7m is asked for, and an empty extension removes nothing.
    for (const auto& c : std::vector<RemoveCase>{{"contract.pdf.p7m", "p7m", "contract.pdf"},
                                                 {"contract.pdf.p7m.p7m", "p7m", "contract.pdf"},
                                                 {"sheet.xlsx", "xlsx", "sheet"},
                                                 {"contract.pdf.P7M", "p7m", "contract.pdf.P7M"},
                                                 {"contract.pdf", "", "contract.pdf"},
                                                 {"", "p7m", ""}})
        EXPECT_EQ(Utils::removeExtensions(c.name, c.extension), c.result);
    // Counts on a number held as text; a text that is no number comes back unchanged.
    EXPECT_EQ(Utils::intIncreases("7"), "8");
    EXPECT_EQ(Utils::intIncreases("seven"), "seven");
    EXPECT_EQ(Utils::intValue(""), 0);
    EXPECT_EQ(Utils::intValue("-3"), -3);
    // Blanks around the number and exponents are accepted, and a text that is no number gives 0.
    EXPECT_DOUBLE_EQ(StringUtil::toDouble(" 12.5 "), 12.5);
    EXPECT_DOUBLE_EQ(StringUtil::toDouble("1e2"), 100);
    EXPECT_DOUBLE_EQ(StringUtil::toDouble("abc"), 0);
}

TEST(Utils, DatesMaskingAndCommonName) {
    // One minute before midnight, so the table shows that the time of day plays no part: 5 March
    // still passes.
    test::FakeClock clock(QDateTime(QDate(2026, 3, 5), QTime(23, 59)));
    clock.install();
    struct DateCase {
        QString date;
        bool after;
    };
    // Today itself counts as after today; only a real date before it fails. A text that is no
    // date, or an impossible day such as 30 February, passes too, so callers cannot use this to
    // check that a date is valid.
    for (const auto& c : std::vector<DateCase>{{"2026-03-04", false},
                                               {"2026-03-05", true},
                                               {"2026-03-06", true},
                                               {"not a date", true},
                                               {"2026-02-30", true}})
        EXPECT_EQ(Utils::isAfterToday(c.date), c.after) << c.date.toStdString();

    struct MaskCase {
        QString in, out;
    };
    // The first two characters before the @ stay and the rest become one star each: mario.rossi
    // has 11, so 9 stars follow "ma". A name of two stays whole, a name of one becomes a star, and
    // a text without @ is masked to its end.
    for (const auto& c : std::vector<MaskCase>{{"mario.rossi@example.it", "ma*********@example.it"},
                                               {"ab@b.it", "ab@b.it"},
                                               {"a@b.it", "*@b.it"},
                                               {"@b.it", "@b.it"},
                                               {"nodomain", "no******"}})
        EXPECT_EQ(Utils::obfuscateEmail(c.in), c.out) << c.in.toStdString();
    // Up to seven characters give six stars and nothing else. From eight on, the first five and
    // last two stay with five stars between them, whatever the length, so +393331234567 gives
    // +3933*****67.
    for (const auto& c : std::vector<MaskCase>{{"12345", "******"},
                                               {"1234567", "******"},
                                               {"12345678", "12345*****78"},
                                               {"3331234567", "33312*****67"},
                                               {"+393331234567", "+3933*****67"}})
        EXPECT_EQ(Utils::obfuscatePhone(c.in), c.out) << c.in.toStdString();
    // CN is found in capitals or small letters and at any position between commas, but it must
    // follow the comma directly: with a blank before it the answer is empty, as when there is no
    // CN.
    for (const auto& c : std::vector<MaskCase>{{"CN=Mario Rossi,O=Acme,C=IT", "Mario Rossi"},
                                               {"O=Acme,cn=Anna Bianchi,C=IT", "Anna Bianchi"},
                                               {"O=Acme, CN=Spaced,C=IT", ""},
                                               {"O=Acme,C=IT", ""}})
        EXPECT_EQ(Utils::getSplitField(c.in), c.out) << c.in.toStdString();
}

}  // namespace
