// Saving the signature presets over a slow link and through a hop that holds or loses what it carries, on
// the desktop rig with the real pointer: the editor shows the save under way and takes nothing else
// meanwhile, a second press starts no second upload, a close of the window waits for the save, and what
// the person is told (and what the program keeps) is what the service holds.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "clients/signing_service/standalone/tarvos_client.h"
#include "clients/signing_service/standalone/tarvos_config.h"
#include "core/localization/locale_service.h"
#include "core/settings/global_settings.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "standalone/documents/upload_service.h"
#include "support/image_ink.h"
#include "support/throttling_proxy.h"
#include "viewkit/widgets/my_snack_bar.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class PresetSaveTest : public test::WorkspaceDesktop {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        start(false);
    }

    bool editorIs(omni::PreferencesState status) const {
        return page->bloc()->state() && page->bloc()->state()->preferencesState == status;
    }
    void chooseFromMenu(const QString& key) {
        ASSERT_NO_FATAL_FAILURE(test::chooseFromWorkspaceMenu(rig, app.get(), page, key));
    }
    // Picks the preset `key` in the editor's list and opens it for editing.
    void editPreset(const QString& key) {
        ASSERT_NO_FATAL_FAILURE(test::editPresetInEditor(rig, page, key));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return visible(QStringLiteral("PreferencesReason")) != nullptr; }, 10000));
    }
    // One change (the reason option flipped), and Save pressed.
    void changeAndSave() {
        rig.click(visible(QStringLiteral("PreferencesReason")));
        ASSERT_TRUE(QTest::qWaitFor([] { return Signer::instance().selected.changed; }, 5000));
        rig.click(visible<QPushButton>(QStringLiteral("PreferencesSave")));
        ASSERT_TRUE(QTest::qWaitFor([] { return Signer::instance().presetSave.running(); }, 10000));
    }
    // The save has ended, saved or not.
    void saveEnded() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !Signer::instance().presetSave.running() &&
                       (editorIs(omni::PreferencesState::saving) || editorIs(omni::PreferencesState::failed));
            },
            60000));
    }
    // The saves (setSigner) the service received since the last clearRequests.
    int savesReceived() {
        int saves = 0;
        for (const auto& r : sim->requests())
            saves += QString::fromStdString(r["path"].get<std::string>()).endsWith("/signature/setSigner");
        return saves;
    }
    // The reason option of preset `key` in the settings the service holds, asked of it directly.
    bool heldReason(const QString& key) {
        const Endpoint direct = TarvosConfig::instance().makeEndpoint(sim->base(), QStringLiteral("TARVOS"));
        const auto account = test::runTask(TarvosClient::instance().getSigner(
            direct, &Signer::instance(), QStringLiteral("false"), QStringLiteral("true")));
        const OrderedJson held = GlobalSettings::decodeServerDocument(account.settingsB64, nullptr);
        for (const auto& preference : held["signatures"]["pades"]["preferences"])
            if (preference.value("key", std::string()) == key.toStdString())
                return preference.value("reason", true);
        ADD_FAILURE() << "the service holds no preset " << key.toStdString();
        return false;
    }
    // The settings document the service holds, asked of it directly.
    QString heldSettings() {
        const Endpoint direct = TarvosConfig::instance().makeEndpoint(sim->base(), QStringLiteral("TARVOS"));
        const auto account = test::runTask(TarvosClient::instance().getSigner(
            direct, &Signer::instance(), QStringLiteral("false"), QStringLiteral("true")));
        EXPECT_TRUE(account.isSuccess());
        return account.settingsB64;
    }
    // The presets are saved from here on through `proxy`.
    static void routeThrough(const test::ThrottlingProxy& proxy) {
        TarvosConfig& config = TarvosConfig::instance();
        config.tarvosClient = config.makeEndpoint(proxy.base(), config.tarvosClient->code());
    }
    QString snackText() const {
        MySnackBar* bar = MySnackBar::current(app.get());
        return bar && bar->isVisible() ? bar->options().text : QString();
    }
    quint16 simulatorPort() const { return quint16(QUrl(sim->base()).port()); }
};

}  // namespace

TEST_F(PresetSaveTest, APresetSaveOverASlowOrBufferingLinkReportsWhatTheServiceHolds) {
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    const QString key = Signer::instance().signatureSettings.first()->key;
    const auto presetReason = [&] { return Signer::instance().getSignatureSettingsByPrefKey(key)->reason; };
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(QStringLiteral("preferences")));
    ASSERT_NO_FATAL_FAILURE(editPreset(key));
    // An image at the editor's limit: the settings to save are about 1.4 MB.
    const QString imagePath = files.filePath(QStringLiteral("signature.png"));
    test::writeFile(imagePath, test::pngOfExactly(UploadService::kMaxImageBytes));
    dialogs.answer(imagePath);
    rig.click(visible<QPushButton>(QStringLiteral("PreferencesUpload")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Signer::instance().selected.workingCopy->preference->uploadedImage.isEmpty(); },
        20000));

    // A slow link, 256 KiB/s each way: the editor shows how far the save has gone, nothing else acts, and a
    // second press of Save starts no second upload.
    {
        test::ThrottlingProxy slow(simulatorPort(),
                                   {.upBytesPerSecond = 256 * 1024, .downBytesPerSecond = 256 * 1024});
        routeThrough(slow);
        sim->clearRequests();
        rig.click(visible<QPushButton>(QStringLiteral("PreferencesSave")));
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                const auto& save = Signer::instance().presetSave;
                return save.stage == Signer::PresetSave::Stage::sending && save.sent > save.total / 5;
            },
            20000));
        // The editor reads the save's progress five times a second.
        QProgressBar* bar = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return (bar = visible<QProgressBar>(QStringLiteral("PreferencesSavingBar"))) &&
                       bar->value() > 0;
            },
            5000));
        auto* save = visible<QPushButton>(QStringLiteral("PreferencesSave"));
        auto* restore = visible<QPushButton>(QStringLiteral("PreferencesRestore"));
        ASSERT_TRUE(save && restore);
        EXPECT_FALSE(save->isEnabled());
        EXPECT_FALSE(restore->isEnabled());
        EXPECT_FALSE(visible(QStringLiteral("PreferencesReason"))->isEnabled());
        rig.click(save);
        rig.parkPointer();
        rig.wait(200);
        rig.shot(QStringLiteral("10-saving-over-a-slow-link"));
        ASSERT_NO_FATAL_FAILURE(saveEnded());
        EXPECT_TRUE(editorIs(omni::PreferencesState::saving));
        EXPECT_EQ(savesReceived(), 1);
        rig.wait(300);
        rig.shot(QStringLiteral("11-saved"));
    }
    ASSERT_NO_FATAL_FAILURE(editPreset(key));

    // The hop forwards the save, the service stores it, and the answer is lost on the way back: the program
    // asks the service what it holds, and the save is saved.
    {
        test::ThrottlingProxy losing(simulatorPort(), {.lose = test::ThrottlingProxy::Lose::answer});
        routeThrough(losing);
        const bool before = presetReason();
        ASSERT_NO_FATAL_FAILURE(changeAndSave());
        ASSERT_NO_FATAL_FAILURE(saveEnded());
        EXPECT_EQ(losing.lost(), 1);
        EXPECT_TRUE(editorIs(omni::PreferencesState::saving));
        EXPECT_EQ(heldReason(key), !before);
        EXPECT_EQ(presetReason(), !before);
        rig.wait(300);
        rig.shot(QStringLiteral("20-answer-lost-the-service-holds-the-save"));
    }
    ASSERT_NO_FATAL_FAILURE(editPreset(key));

    // The hop takes the whole save and never delivers it: the service holds what it held, which is all the
    // program can learn (a hop may still be forwarding the save). The person is told the save is not
    // confirmed, the program keeps the edit in its presets and puts no older copy back, and the edit stays
    // to be saved again.
    {
        test::ThrottlingProxy losing(simulatorPort(), {.lose = test::ThrottlingProxy::Lose::request});
        routeThrough(losing);
        const bool before = presetReason();
        ASSERT_NO_FATAL_FAILURE(changeAndSave());
        ASSERT_NO_FATAL_FAILURE(saveEnded());
        EXPECT_EQ(losing.lost(), 1);
        EXPECT_TRUE(editorIs(omni::PreferencesState::failed));
        QString text;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(text = snackText()).isEmpty(); }, 5000));
        EXPECT_TRUE(
            text.startsWith(LocaleService::translate(QStringLiteral("modal.preferences.save.unconfirmed"))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("[SETTINGS.NOT.CONFIRMED|C002-NO.RESPONSE]")))
            << text.toStdString();
        EXPECT_EQ(heldReason(key), before);
        EXPECT_EQ(presetReason(), !before);
        EXPECT_TRUE(Signer::instance().selected.changed);
        EXPECT_EQ(Signer::instance().selected.workingCopy->reason, !before);
        rig.parkPointer();
        rig.wait(300);
        rig.shot(QStringLiteral("30-request-lost-not-confirmed"));
    }

    // A hop that holds the whole save for 9 s (past the 5 s time-out) before it forwards it: the program
    // waits for what the hop may still be forwarding and is told the save is saved. A close of the window
    // meanwhile waits for the save, says so, and then happens. (The edit the service did not confirm is
    // the one saved.)
    test::ThrottlingProxy buffering(simulatorPort(), {.buffering = true, .holdMs = 9000});
    routeThrough(buffering);
    const bool edited = Signer::instance().selected.workingCopy->reason;
    ASSERT_NE(heldReason(key), edited);
    rig.click(visible<QPushButton>(QStringLiteral("PreferencesSave")));
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return Signer::instance().presetSave.stage == Signer::PresetSave::Stage::waiting; }, 10000));
    rig.parkPointer();
    rig.wait(300);
    rig.shot(QStringLiteral("40-held-by-a-buffering-hop"));
    rig.closeLikeTheWindowManager(app.get());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return snackText() == LocaleService::translate(QStringLiteral("sett.signatures.saving.closing"));
        },
        5000));
    EXPECT_TRUE(app->isVisible());
    rig.wait(300);
    rig.shot(QStringLiteral("41-the-close-waits-for-the-save"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->isVisible(); }, 30000));
    EXPECT_FALSE(Signer::instance().presetSave.running());
    EXPECT_TRUE(editorIs(omni::PreferencesState::saving));
    EXPECT_EQ(heldReason(key), edited);
    EXPECT_EQ(presetReason(), edited);
}

// A link of 10 KiB/s, far slower than a save is given time for: the save ends told "not saved" (a slow
// link, C005) while part of it is still on this machine, and that part never goes. The connection is reset
// (the hop sees it end before the whole save came), the service never receives the save and holds what it
// held, and the edit stays to be saved again. So for a close of the window held while a save runs over a
// link that stalls: the close waits, the save is told not saved, the window closes, and nothing of the save
// follows.
TEST_F(PresetSaveTest, ASaveToldNotSavedOverASlowLinkNeverReachesTheService) {
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    const QString key = Signer::instance().signatureSettings.first()->key;
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(QStringLiteral("preferences")));
    ASSERT_NO_FATAL_FAILURE(editPreset(key));
    // A picture of noise, so that the save (some 300 KB) takes longer than the call's ceiling at 10 KiB/s
    // and more than the hop and the systems take in at once.
    QImage noise(240, 240, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u));
    const QString imagePath = files.filePath(QStringLiteral("noise.png"));
    test::writeFile(imagePath, test::encodeImage(noise));
    dialogs.answer(imagePath);
    rig.click(visible<QPushButton>(QStringLiteral("PreferencesUpload")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Signer::instance().selected.workingCopy->preference->uploadedImage.isEmpty(); },
        20000));
    ASSERT_TRUE(Signer::instance().selected.changed);
    const QString held = heldSettings();

    // Saves through `hop`; its size once the document to send is made.
    const auto save = [&](const test::ThrottlingProxy& hop, qint64& total) {
        routeThrough(hop);
        sim->clearRequests();
        rig.click(visible<QPushButton>(QStringLiteral("PreferencesSave")));
        ASSERT_TRUE(QTest::qWaitFor([] { return Signer::instance().presetSave.total > 0; }, 10000));
        total = Signer::instance().presetSave.total;
    };
    // What follows a save given up on: the hop sees the program's connection reset before the whole save
    // came; a while later, no more of it came, the service received no save and holds what it held.
    const auto nothingFollows = [&](const test::ThrottlingProxy& hop, int resets, qint64 total) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return hop.resetEarly() == resets; }, 2000)) << hop.resetEarly();
        rig.wait(3000);
        EXPECT_LT(hop.taken(), total);
        EXPECT_EQ(savesReceived(), 0);
        EXPECT_TRUE(heldSettings() == held) << "the service holds another document";
    };

    test::ThrottlingProxy slow(simulatorPort(), {.upBytesPerSecond = 10 * 1024});
    qint64 total = 0;
    ASSERT_NO_FATAL_FAILURE(save(slow, total));
    ASSERT_GT(total, 250 * 1024) << "the save must outlast the call at 10 KiB/s";
    rig.parkPointer();
    rig.wait(2000);
    rig.shot(QStringLiteral("01-saving-at-10-KiB-per-second"));
    ASSERT_NO_FATAL_FAILURE(saveEnded());
    EXPECT_TRUE(editorIs(omni::PreferencesState::failed));
    QString text;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(text = snackText()).isEmpty(); }, 5000));
    EXPECT_TRUE(text.startsWith(LocaleService::translate(QStringLiteral("modal.preferences.save.failed"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[C005-"))) << text.toStdString();
    rig.wait(300);
    rig.shot(QStringLiteral("02-told-not-saved"));
    ASSERT_NO_FATAL_FAILURE(nothingFollows(slow, 1, total));
    EXPECT_TRUE(Signer::instance().selected.changed);

    // Saved again over a link that stalls (1 KiB/s: the hop's system opens its window a few KB at a time,
    // seconds apart), and the window closed meanwhile: the close waits for the save, which is told not
    // saved; the window closes and nothing of the save follows.
    test::ThrottlingProxy stalling(simulatorPort(), {.upBytesPerSecond = 1024});
    ASSERT_NO_FATAL_FAILURE(save(stalling, total));
    rig.wait(1000);
    rig.closeLikeTheWindowManager(app.get());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return snackText() == LocaleService::translate(QStringLiteral("sett.signatures.saving.closing"));
        },
        5000));
    rig.wait(300);
    rig.shot(QStringLiteral("03-the-close-waits-for-the-save"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->isVisible(); }, 30000));
    EXPECT_EQ(page->bloc()->presetSaveFailures, 2);
    ASSERT_NO_FATAL_FAILURE(nothingFollows(stalling, 1, total));
}
