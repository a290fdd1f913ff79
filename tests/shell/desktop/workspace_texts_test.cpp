// What the workspace tells is seen whole: every failed save is told at once in a bar whose text is not cut,
// the notes of a list are not cut, an envelope's labels stand clear of the frames' lines, and a hover text
// never covers the failure line of the confirmation panel. Driven by the real pointer against the
// simulator; images under build/test-output/WorkspaceTexts.<test>/.
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QTemporaryDir>
#include <algorithm>

#include "core/localization/locale_service.h"
#include "core/platform/file_system.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "viewkit/pdf_viewer/pdf_viewer.h"
#include "viewkit/widgets/custom_tooltip.h"
#include "viewkit/widgets/my_snack_bar.h"
#include "workspace_screens/confirmation/omni_authentication.h"
#include "workspace_screens/fields/signing_field.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// The widget's rectangle in the window.
QRect inWindow(const QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// A label shows all its text: as high as its lines need at its width, as wide as a line it does not wrap,
// and (unless it lies in a list that scrolls) inside its window.
void expectWhole(const QLabel* label, const char* what, bool inList = false) {
    ASSERT_TRUE(label) << what;
    const int needed =
        label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    EXPECT_GE(label->height(), needed) << what << ": " << label->text().toStdString();
    if (!label->wordWrap()) {
        EXPECT_GE(label->width(), label->sizeHint().width()) << what << ": " << label->text().toStdString();
    }
    if (!inList) {
        EXPECT_TRUE(label->window()->rect().contains(inWindow(label))) << what;
    }
}

class WorkspaceTexts : public test::WorkspaceDesktop {
protected:
    // The save failure bar now shown, with its text whole inside the window.
    void expectSaveFailureBar(const QString& shot) {
        MySnackBar* bar = MySnackBar::current(page);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(bar->options().text.contains(QStringLiteral("[STORD.ERR]")))
            << bar->options().text.toStdString();
        EXPECT_TRUE(app->rect().contains(inWindow(bar)));
        QLabel* text = nullptr;
        for (QLabel* label : bar->findChildren<QLabel*>())
            if (label->text() == bar->options().text) text = label;
        ASSERT_NO_FATAL_FAILURE(expectWhole(text, "save failure bar"));
        // The label lies whole inside the bar.
        EXPECT_TRUE(
            QRect(QPoint(0, 0), bar->size()).contains(QRect(text->mapTo(bar, QPoint(0, 0)), text->size())));
        rig.shot(shot);
    }
    // Places a PDF signature field on each open document in turn, choosing each in the documents list.
    void fieldOnEachDocument() {
        const DocumentsStack& stack = DocumentsStack::instance();
        for (int i = 1; i < stack.numDoc(); ++i) {
            const QString key = stack.get(i)->key;
            QWidget* card = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (card = visible(QStringLiteral("firstPage:") + key)) != nullptr; }, 5000));
            rig.click(card);
            ASSERT_TRUE(QTest::qWaitFor([&] { return stack.selectedKey == key; }, 5000));
            ASSERT_NO_FATAL_FAILURE(settled());
            ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return FieldsService::instance().numSigningFieldsPades() == i; }, 5000));
            ASSERT_NO_FATAL_FAILURE(settled());
        }
    }
};

// Three signed documents saved right after the run into a folder that cannot be written: the failure is
// told at once and stays to be read, whole; pressing Save again tells the next failure the same way, and
// a folder that can be written then takes all three.
TEST_F(WorkspaceTexts, EverySaveFailureIsToldAtOnceAndWhole) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(
        open({files.filePath(QStringLiteral("a-contract.pdf")), files.filePath(QStringLiteral("b-offer.pdf")),
              copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"),
                          QStringLiteral("c-order-with-a-longer-name.pdf"))}));
    ASSERT_NO_FATAL_FAILURE(fieldOnEachDocument());
    // A folder that cannot be written: its name is taken by a file (which fails as a read-only folder does,
    // also for a user whom permissions do not stop).
    const QString blocker = saved.filePath(QStringLiteral("not-a-folder"));
    test::writeFile(blocker, "x");
    shared::StoreService& store = shared::StoreService::instance();
    const int failures = store.saveFailures;
    dialogs.answer(blocker);
    ASSERT_NO_FATAL_FAILURE(confirmWithCode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.saveFailures == failures + 1; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return MySnackBar::current(page) != nullptr; }, 1000))
        << "the failure is not told at once";
    rig.parkPointer();
    ASSERT_NO_FATAL_FAILURE(expectSaveFailureBar(QStringLiteral("01-failed-after-the-run")));
    // Still there when the documents are shown again and the panel has closed.
    rig.wait(2500);
    ASSERT_NO_FATAL_FAILURE(expectSaveFailureBar(QStringLiteral("02-still-told")));
    EXPECT_TRUE(store.pendingSave);

    // Save again, into the same folder: told again, whole.
    MySnackBar::hideCurrent(page);
    dialogs.answer(blocker);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.saveFailures == failures + 2; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return MySnackBar::current(page) != nullptr; }, 1000));
    rig.parkPointer();
    ASSERT_NO_FATAL_FAILURE(expectSaveFailureBar(QStringLiteral("03-failed-again")));

    // Nothing was lost: a folder that can be written takes the three signed copies.
    dialogs.answer(saved.path());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.pendingSave; }, 10000));
    EXPECT_EQ(QDir(saved.path()).entryList({QStringLiteral("*-signed.pdf")}, QDir::Files).size(), 3);
}

// Three signed documents saved into a folder on a nearly full disk: the smallest is written, the two
// others are not. The bar names the file written and where, and each one not written with the system's
// reason; the one written no longer waits, and saving again elsewhere writes the other two.
TEST_F(WorkspaceTexts, APartlyFailedFolderSaveTellsWhatWasWrittenAndWhatWasNot) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(open(
        {files.filePath(QStringLiteral("a-contract.pdf")), files.filePath(QStringLiteral("b-offer.pdf")),
         copyFixture(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf"), QStringLiteral("c-note.pdf"))}));
    ASSERT_NO_FATAL_FAILURE(fieldOnEachDocument());
    shared::StoreService& store = shared::StoreService::instance();
    dialogs.answer(std::nullopt);  // the save that follows the run is cancelled: all three wait
    ASSERT_NO_FATAL_FAILURE(confirmWithCode());
    ASSERT_NO_FATAL_FAILURE(test::waitRunEnded(*page));
    if (page->authentication()->shownStage() == AuthPanelStage::completed)
        rig.click(page->authentication()->findChild<QPushButton*>(QStringLiteral("close")));
    ASSERT_NO_FATAL_FAILURE(settled());
    const DocumentsStack& stack = DocumentsStack::instance();
    ASSERT_EQ(stack.numDoc(), 4);
    std::shared_ptr<MultidocDocument> small;
    QList<qsizetype> sizes;
    for (int i = 1; i < stack.numDoc(); ++i) {
        ASSERT_TRUE(stack.get(i)->toSave && stack.get(i)->bytes) << i;
        sizes << stack.get(i)->bytes->size();
        if (stack.get(i)->name == QLatin1String("c-note.pdf")) small = stack.get(i);
    }
    ASSERT_TRUE(small);
    std::sort(sizes.begin(), sizes.end());
    ASSERT_LT(sizes[0], sizes[1]);
    // Room for the smallest signed document only.
    platform::setFileSystemLimitsForTests({.spaceLeft = (sizes[0] + sizes[1]) / 2});
    struct Reset {
        ~Reset() { platform::setFileSystemLimitsForTests({}); }
    } reset;

    const int failures = store.saveFailures;
    dialogs.answer(saved.path());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.saveFailures == failures + 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return MySnackBar::current(page) != nullptr; }, 1000));
    rig.parkPointer();
    const QString writtenPath = saved.filePath(QStringLiteral("c-note-signed.pdf"));
    const QStringList told = MySnackBar::current(page)->options().text.split(QLatin1Char('\n'));
    ASSERT_EQ(told.size(), 4) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told[0].startsWith(LocaleService::translate(QStringLiteral("code.error.store.partial"))));
    EXPECT_EQ(told[1], LocaleService::translate(QStringLiteral("label.store.saved")) + QLatin1Char(' ') +
                           QDir::toNativeSeparators(writtenPath));
    for (const QString& line : told.mid(2)) {
        EXPECT_TRUE(line.startsWith(LocaleService::translate(QStringLiteral("label.store.not.saved"))))
            << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral("No space left on device"))) << line.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(expectSaveFailureBar(QStringLiteral("01-partly-saved")));
    EXPECT_EQ(QDir(saved.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"c-note-signed.pdf"});
    EXPECT_FALSE(small->toSave);
    EXPECT_EQ(small->path, writtenPath);
    EXPECT_TRUE(store.pendingSave);

    // Saved again elsewhere, on a disk with room: only the two that waited are written.
    platform::setFileSystemLimitsForTests({});
    MySnackBar::hideCurrent(page);
    QTemporaryDir elsewhere;
    dialogs.answer(elsewhere.path());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.pendingSave; }, 10000));
    QStringList written = QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden);
    written.sort();
    EXPECT_EQ(written, QStringList({"a-contract-signed.pdf", "b-offer-signed.pdf"}));
    EXPECT_EQ(store.saveFailures, failures + 1);
}

// Why the signatures of a document cannot be read, in the fields list: each note is whole, also in a list
// longer than the side bar.
TEST_F(WorkspaceTexts, ListNotesAreWhole) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    // More notes than the list shows at once.
    QStringList paths;
    for (int n = 1; n <= 4; ++n) {
        paths << copyFixture(QStringLiteral("pdf/encrypted-user-password-aes128.pdf"),
                             QStringLiteral("locked-%1.pdf").arg(n))
              << copyFixture(QStringLiteral("pdf/truncated.pdf"), QStringLiteral("truncated-%1.pdf").arg(n));
    }
    ASSERT_NO_FATAL_FAILURE(open(paths));
    QTabBar* tabs = visible<QTabBar>(QStringLiteral("sideTabs"));
    ASSERT_TRUE(tabs);
    rig.moveTo(tabs, tabs->tabRect(1).center());
    rig.click();
    rig.parkPointer();
    const DocumentsStack& stack = DocumentsStack::instance();
    const auto expectNotesWhole = [&] {
        for (int i = 1; i < stack.numDoc(); ++i) {
            QLabel* note = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return (note = visible<QLabel>(QStringLiteral("analysisFailure:") + stack.get(i)->key)) !=
                           nullptr;
                },
                10000))
                << i;
            ASSERT_NO_FATAL_FAILURE(expectWhole(note, "list note", true));
        }
    };
    rig.wait(200);
    ASSERT_NO_FATAL_FAILURE(expectNotesWhole());
    rig.shot(QStringLiteral("01-notes"));
    // The same list in the narrow window's footer, as wide as the window.
    app->resize(540, 760);
    // The footer is built again as the window narrows (and as each document's analysis ends): the tab is
    // clicked once it has stayed the same for a while, so that the click reaches the tab on screen.
    QPointer<QWidget> fieldsTab;
    QElapsedTimer steady;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget* now = visible(QStringLiteral("footerTab1"));
            if (!now || now != fieldsTab) {
                fieldsTab = now;
                steady.start();
                return false;
            }
            return steady.elapsed() >= 500;
        },
        10000))
        << "the narrow window's footer keeps no fields tab";
    rig.click(fieldsTab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("footerFields")) != nullptr; }, 5000))
        << "the fields tab did not open the fields sheet";
    rig.wait(200);
    ASSERT_NO_FATAL_FAILURE(expectNotesWhole());
    // The failure where the page would be keeps its code whole too.
    auto* code = visible<QLabel>(QStringLiteral("failureCode"));
    ASSERT_NO_FATAL_FAILURE(expectWhole(code, "failure code"));
    EXPECT_GE(code->parentWidget()->width() - code->x(), code->sizeHint().width());
    rig.shot(QStringLiteral("02-notes-narrow"));
}

// The labels of an envelope's levels and their verify and extract buttons stand clear of the frames'
// lines, the content's label too, in the program's own 1200 x 800 window at the zoom a three-level
// envelope opens with and at every zoom the pointer's Ctrl and wheel reach, down to the lowest and up.
TEST_F(WorkspaceTexts, EnvelopeLabelsStandClearOfTheFrames) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin(QSize(1200, 800)));
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(open({copyFixture(QStringLiteral("p7m/nested.pdf.p7m.p7m.p7m"),
                                              QStringLiteral("nested.pdf.p7m.p7m.p7m"))}));
    QList<SigningField*> frames;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            frames.clear();
            for (SigningField* field : page->findChildren<SigningField*>())
                if (field->isVisible() && field->fieldState().type == MySignState::cmd) frames << field;
            return frames.size() == 4;
        },
        10000));
    rig.wait(300);
    const auto expectClear = [&](const QString& when) {
        // The 3-pixel line of each envelope's frame (the content has none), in the overlay's pixels.
        QList<QRect> lines;
        for (SigningField* frame : frames) {
            if (!frame->satellites().isEmpty() && frame->satellites().size() == 1) continue;  // the content
            const QRect box = frame->geometry();
            lines << QRect(box.left(), box.top(), box.width(), 3)
                  << QRect(box.left(), box.bottom() - 2, box.width(), 3)
                  << QRect(box.left(), box.top(), 3, box.height())
                  << QRect(box.right() - 2, box.top(), 3, box.height());
        }
        ASSERT_EQ(lines.size(), 3 * 4) << when.toStdString();
        int labels = 0;
        for (const char* name : {"levelLabel", "levelVerify", "levelExtract"})
            for (QWidget* text : page->findChildren<QWidget*>(QLatin1String(name))) {
                if (!text->isVisible()) continue;
                labels += QLatin1String(name) == QLatin1String("levelLabel");
                // A label's own text box (what it draws, not its margins); a button whole.
                const QRect box = qobject_cast<QLabel*>(text)
                                      ? QRect(text->geometry().topLeft(), text->sizeHint())
                                      : text->geometry();
                for (const QRect& line : lines)
                    EXPECT_FALSE(box.intersects(line))
                        << when.toStdString() << ": " << name << " at " << box.x() << "," << box.y() << " "
                        << box.width() << "x" << box.height() << " crosses a line at " << line.x() << ","
                        << line.y();
            }
        EXPECT_EQ(labels, 4) << when.toStdString();
    };
    expectClear(QStringLiteral("as opened"));
    rig.shot(QStringLiteral("01-levels-as-opened"));
    // Ctrl and the wheel over the page: out to the lowest zoom, then in, step by step.
    PdfViewerController* viewer = page->findChild<PdfViewer*>();
    ASSERT_TRUE(viewer);
    rig.moveTo(viewer->widget(), QPoint(viewer->widget()->width() / 3, viewer->widget()->height() / 2));
    for (int step = 0; step < 12; ++step) {
        const double before = viewer->zoom();
        rig.wheel(-1, Qt::ControlModifier);
        rig.wait(200);
        if (viewer->zoom() == before) break;
        expectClear(QStringLiteral("zoom %1").arg(viewer->zoom()));
    }
    rig.shot(QStringLiteral("02-levels-lowest-zoom"));
    for (int step = 0; step < 8; ++step) {
        rig.wheel(1, Qt::ControlModifier);
        rig.wait(200);
        expectClear(QStringLiteral("zoom %1").arg(viewer->zoom()));
    }
    rig.shot(QStringLiteral("03-levels-zoomed-in"));
}

// A run that failed: the pointer resting on the panel's Confirm shows its hover text away from the
// failure line.
TEST_F(WorkspaceTexts, TheConfirmHoverTextLeavesTheFailureLineReadable) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(loginWithAFieldOnAContract());
    sim->fault({{"path", "/v1/sign/signature/signCADES"}, {"drop", true}});
    ASSERT_NO_FATAL_FAILURE(confirmWithCode());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->authentication()->shownStage() == AuthPanelStage::failed; }, 60000));
    auto* failure = page->authentication()->findChild<QLabel*>(QStringLiteral("failure"));
    ASSERT_TRUE(failure && failure->isVisible());
    auto* confirm = page->authentication()->findChild<QPushButton*>(QStringLiteral("confirm"));
    ASSERT_TRUE(confirm);
    rig.parkPointer();
    rig.wait(300);
    rig.moveTo(confirm);
    CustomTooltip* tip = CustomTooltip::of(confirm);
    ASSERT_TRUE(tip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->isShown(); }, 3000));
    rig.wait(200);
    const QRect bubble(tip->bubble()->pos(), tip->bubble()->size());
    const QRect line(failure->mapToGlobal(QPoint(0, 0)), failure->size());
    EXPECT_FALSE(bubble.intersects(line))
        << "bubble at " << bubble.x() << "," << bubble.y() << " " << bubble.width() << "x" << bubble.height()
        << ", line at " << line.x() << "," << line.y();
    ASSERT_NO_FATAL_FAILURE(expectWhole(failure, "failure line"));
    rig.shot(QStringLiteral("01-confirm-hover-text"));
}

}  // namespace
