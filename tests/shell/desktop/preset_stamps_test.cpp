// Presets made from an A4 page scanned at 300 dpi (a 2480 x 3508 PNG, as people make a signature image), on
// the desktop rig with the real pointer and keys: five fields added in a row each show their stamp, each add
// makes that field's control alone, and a key pressed between adds is handled at once; the preset editor's
// list of five such presets is drawn whole, its scroll bar covering neither its close icon nor "Edit".
#include <gtest/gtest.h>
#include <time.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "clients/signing_service/standalone/tarvos_client.h"
#include "core/settings/global_settings.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "support/stamp_images.h"
#include "workspace_screens/preset_editor/tabs_component.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The longest time the window's loop could not answer while it runs, as the benchmarks measure it: a
// precise 2 ms timer marks every turn of the loop in which timers are handled, and the longest gap between
// two marks, counted in the window's thread's CPU time (what held the loop, whatever else the machine ran).
class LoopWatch {
public:
    LoopWatch() {
        _tick.setTimerType(Qt::PreciseTimer);
        _tick.setInterval(2);
        QObject::connect(&_tick, &QTimer::timeout, [this] { mark(); });
        _wall.start();
        _last = threadCpuNs();
        _tick.start();
    }
    void stop() {
        mark();
        _tick.stop();
    }
    double longestCpuMs() const { return double(_longest) / 1e6; }
    double wallMs() const { return double(_wall.nsecsElapsed()) / 1e6; }

private:
    void mark() {
        const qint64 now = threadCpuNs();
        _longest = std::max(_longest, now - _last);
        _last = now;
    }
    QTimer _tick;
    QElapsedTimer _wall;
    qint64 _last = 0;
    qint64 _longest = 0;
};

// Counts the presses of one key that reach the program.
class KeySeen : public QObject {
public:
    explicit KeySeen(Qt::Key key) : _key(key) { qApp->installEventFilter(this); }
    ~KeySeen() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
            static_cast<QKeyEvent*>(event)->key() == _key && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++count;
        return false;
    }

private:
    Qt::Key _key;
};

class PresetStampsTest : public test::WorkspaceDesktop {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        start(false);
        // The account's five presets each made from the scan, saved to the service before the login.
        Signer& signer = Signer::instance();
        signer.userid = kUser;
        signer.password = kPassword;
        const auto account = test::runTask(TarvosRepository().loginAvailable(&signer));
        ASSERT_TRUE(account.isSuccess());
        SettingPades& pades = *GlobalSettings::instance().signatures->pades;
        SettingPadesPreference first = pades.preferences.front();
        first.layout = QStringLiteral("TOP");
        pades.preferences.clear();
        pades.images.clear();
        const QString scan = QString::fromLatin1(test::a4SignatureScan().toBase64());
        for (int i = 1; i <= 5; ++i) {
            SettingPadesPreference preference = first;
            preference.key = QStringLiteral("scan-%1").arg(i);
            preference.imgKey = QStringLiteral("scan-image-%1").arg(i);
            pades.preferences.append(preference);
            pades.images.append({*preference.imgKey, scan});
        }
        const auto saved = test::runTask(
            TarvosClient::instance().setSigner(&signer, GlobalSettings::instance().toBase64Json()));
        ASSERT_TRUE(saved.isSuccess());
        signer.signatureSettings.clear();
    }

    // The field controls to sign shown with their stamp drawn at their size.
    int stampsDrawn() const {
        int drawn = 0;
        for (SigningField* control : page->findChildren<SigningField*>())
            if (control->isVisible() && control->fieldState().type == MySignState::added &&
                control->stampDrawn())
                ++drawn;
        return drawn;
    }
};

}  // namespace

TEST_F(PresetStampsTest, FiveFieldsAddedInARowEachShowTheirStampAndAKeyBetweenIsHandledAtOnce) {
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_EQ(Signer::instance().signatureSettings.size(), 5);
    // The presets' appearances are composed on the pool after the login; a field is sized by its
    // appearance's proportions, known once it is composed.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const auto& presets = Signer::instance().signatureSettings;
            return std::all_of(presets.begin(), presets.end(),
                               [](const auto& p) { return !p->preference->completeImage.isEmpty(); });
        },
        30000));
    ASSERT_NO_FATAL_FAILURE(open({files.filePath(QStringLiteral("a-contract.pdf"))}));
    KeySeen tabs(Qt::Key_Tab);
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const int made = SigningField::madeCount();
        // The add, then at once a key; until the new stamp is drawn and the key has reached the program.
        LoopWatch watch;
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
        const int before = tabs.count;
        rig.press(Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return FieldsService::instance().numSigningFieldsPades() == n && stampsDrawn() == n &&
                       tabs.count > before;
            },
            20000))
            << stampsDrawn() << " stamps drawn, " << tabs.count - before << " keys seen";
        watch.stop();
        // Handled at once: no stretch of the window's work held the loop for a good part of the add (it
        // did, for seconds, while the scan was decoded and scaled on the window's thread, for every field).
        EXPECT_LT(watch.longestCpuMs(), watch.wallMs() / 2)
            << "the add took " << watch.wallMs() << " ms, the longest pause " << watch.longestCpuMs()
            << " ms";
        // The add made the new field's control alone; the others stay.
        EXPECT_EQ(SigningField::madeCount() - made, 1);
        rig.parkPointer();
        rig.wait(200);
        rig.shot(QStringLiteral("0%1-%1-fields").arg(n));
    }
    // Each stamp is the scan's appearance: its ink (the signature's stroke, darker than the field) inside
    // every field, as the field draws itself.
    int shown = 0;
    for (SigningField* control : page->findChildren<SigningField*>()) {
        if (!control->isVisible() || control->fieldState().type != MySignState::added) continue;
        const QImage drawn = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        drawn.save(rig.outputDir() + QStringLiteral("/field-%1.png").arg(++shown));
        int lightest = 0;
        int darkest = 255;
        for (int y = 6; y < drawn.height() - 6; ++y)
            for (int x = 6; x < drawn.width() - 6; ++x) {
                lightest = std::max(lightest, qGray(drawn.pixel(x, y)));
                darkest = std::min(darkest, qGray(drawn.pixel(x, y)));
            }
        EXPECT_GT(lightest - darkest, 60) << "a field without its stamp: " << control->key().toStdString();
    }
    EXPECT_EQ(shown, 5);
}

TEST_F(PresetStampsTest, TheListOfFivePresetsIsDrawnWholeBesideItsScrollBar) {
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(
        test::chooseFromWorkspaceMenu(rig, app.get(), page, QStringLiteral("preferences")));
    QScrollArea* list = nullptr;
    int drawn = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* panel = visible(QStringLiteral("PreferencesList"));
            list = panel ? panel->findChild<QScrollArea*>() : nullptr;
            drawn = 0;
            if (list)
                for (auto* box : list->findChildren<pref::PreviewBox*>())
                    drawn += box->isVisible() && box->hasImage();
            return drawn == 5;
        },
        20000))
        << (list ? "a list" : "no list") << ", " << drawn << " previews drawn";
    rig.parkPointer();
    rig.wait(300);
    rig.shot(QStringLiteral("01-list-top"));
    // Five presets are more than the card holds: the list scrolls.
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    const auto wholeInView = [&](QWidget* widget) {
        const QRect inViewport(widget->mapTo(list->viewport(), QPoint()), widget->size());
        return list->viewport()->rect().contains(inViewport) &&
               widget->visibleRegion().boundingRect() == widget->rect();
    };
    auto* close = visible<QToolButton>(QStringLiteral("PreferencesClose"));
    ASSERT_TRUE(close);
    EXPECT_TRUE(wholeInView(close));
    // At the bottom of the list, "Edit" is whole: no letter under the scroll bar.
    auto* edit = visible<QPushButton>(QStringLiteral("PreferencesEdit"));
    ASSERT_TRUE(edit);
    rig.moveTo(list->viewport());
    for (int turn = 0; turn < 20 && list->verticalScrollBar()->value() < list->verticalScrollBar()->maximum();
         ++turn)
        rig.wheel(-2);
    rig.parkPointer();
    rig.wait(300);
    rig.shot(QStringLiteral("02-list-bottom"));
    EXPECT_TRUE(wholeInView(edit));
    const int bar = list->verticalScrollBar()->mapTo(list, QPoint()).x();
    EXPECT_LE(edit->mapTo(list, QPoint(edit->width(), 0)).x(), bar);
    for (auto* box : list->findChildren<pref::PreviewBox*>())
        EXPECT_LE(box->mapTo(list, QPoint(box->width(), 0)).x(), bar) << box->objectName().toStdString();
}
