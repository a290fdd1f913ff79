// What the workspace shows of a signature: a field shows the look its signature is stamped with and follows
// every change of look at once, and a signature found in a document is listed with its signer's name and
// verdict, also among 300 others. Driven by the real pointer against the simulator; images under
// build/test-output/WorkspaceLook.<test>/.
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <array>

#include "core/localization/locale_service.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "viewkit/widgets/my_text.h"
#include "workspace_screens/fields/field_tosign_settings.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// How far two pictures' ink lies apart: each cut into 16 x 4 cells, the share of dark pixels in each cell,
// and the cells' differences against their sum (0 the same drawing, 1 no ink where the other has it). The
// tint of the field's box on screen and the white of a printed page both count as paper.
double difference(const QImage& a, const QImage& b) {
    constexpr int kColumns = 16, kRows = 4;
    const auto densities = [](const QImage& image) {
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        std::array<double, kColumns * kRows> cells{};
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                const QRect cell(column * grey.width() / kColumns, row * grey.height() / kRows,
                                 grey.width() / kColumns, grey.height() / kRows);
                int dark = 0;
                for (int y = cell.top(); y <= cell.bottom(); ++y)
                    for (int x = cell.left(); x <= cell.right(); ++x) dark += qGray(grey.pixel(x, y)) < 170;
                cells[row * kColumns + column] = double(dark) / std::max(1, cell.width() * cell.height());
            }
        return cells;
    };
    const auto x = densities(a), y = densities(b);
    double apart = 0, total = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        apart += std::abs(x[i] - y[i]);
        total += x[i] + y[i];
    }
    return total == 0 ? 0.0 : apart / total;
}

class WorkspaceLook : public test::WorkspaceDesktop {
protected:
    // The field's look as the screen shows it: the control's box inside its 3-pixel border.
    QImage onScreen(SigningField* field) {
        const QRect box(field->mapToGlobal(QPoint(0, 0)), field->size());
        return rig.grab().copy(box.adjusted(3, 3, -3, -3));
    }
    // Runs a program of poppler-utils; its standard output.
    static QString run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
};

// A field's look changed three times in its options card: the field shows each new look at once, and
// the saved PDF carries the very picture the field showed last, as a reader draws it.
TEST_F(WorkspaceLook, TheSavedSignatureLooksAsTheFieldShowedIt) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(loginWithAFieldOnAContract());
    const FieldsService::Handle field =
        FieldsService::instance().getPdfFieldByDoc(DocumentsStack::instance().selectedKey).first();
    SigningField* shown = test::fieldControl(*page, *field);
    ASSERT_TRUE(shown);
    const QImage first = onScreen(shown);
    const SignatureLayout firstLayout = field->fieldSettings.preference->layout;
    rig.shot(QStringLiteral("01-field"));

    // The options card's "next signature look", pressed until the look has gone round to another layout.
    rig.click(shown->layer(8));
    auto* next = page->fieldSettings()->findChild<QPushButton*>(QStringLiteral("preset"));
    ASSERT_TRUE(next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->isVisible(); }, 3000));
    QImage before = first;
    for (int press = 1; press <= 4; ++press) {
        const QString key = field->fieldSettings.key;
        rig.click(next);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->fieldSettings.key != key; }, 3000)) << press;
        // The control draws the picture the signing run stamps, and the screen shows it at once.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !shown->appearanceBytes().isEmpty() &&
                       shown->appearanceBytes() == field->fieldSettings.preference->appearanceImage() &&
                       difference(onScreen(shown), before) > 0.3;
            },
            1000))
            << press << " " << field->fieldSettings.key.toStdString();
        before = onScreen(shown);
        rig.shot(QStringLiteral("02-look-%1-%2").arg(press).arg(field->fieldSettings.key));
    }
    ASSERT_NE(field->fieldSettings.preference->layout, firstLayout);
    const QImage last = before;
    const QByteArray stamped = field->fieldSettings.preference->appearanceImage();
    const double z = shown->zoom();
    const PdfFieldPos where = field->position;

    // Signed and saved.
    const QString target = saved.filePath(QStringLiteral("a-contract-signed.pdf"));
    dialogs.answer(target);
    ASSERT_NO_FATAL_FAILURE(confirmWithCode());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(target) && !shared::StoreService::instance().pendingSave; }, 60000));
    rig.wait(600);
    ASSERT_TRUE(QTest::qWaitFor([] { return allShown(1); }, 20000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot(QStringLiteral("03-signed"));

    // The saved signature's picture is the one the field showed: same size, so same layout and lines.
    const QString list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), target});
    const QRegularExpressionMatch image =
        QRegularExpression(QStringLiteral("\\n\\s*1\\s+\\d+\\s+image\\s+(\\d+)\\s+(\\d+)")).match(list);
    ASSERT_TRUE(image.hasMatch()) << list.toStdString();
    EXPECT_EQ(QSize(image.captured(1).toInt(), image.captured(2).toInt()), QImage::fromData(stamped).size())
        << list.toStdString();

    // And as a reader draws the page: the field's rectangle looks as the field did, not as it first did.
    const QString prefix = rig.outputDir() + QStringLiteral("/saved-page");
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(72 * z),
                                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                     QStringLiteral("1"), QStringLiteral("-singlefile"), target, prefix});
    const QImage pageImage(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(pageImage.isNull());
    const QImage savedLook =
        pageImage.copy(QRectF(where.left * z, where.top * z, where.width * z, where.height * z).toRect());
    QImage beside(last.width() + savedLook.width() + 12, std::max(last.height(), savedLook.height()),
                  QImage::Format_RGB32);
    beside.fill(Qt::white);
    QPainter painter(&beside);
    painter.drawImage(0, 0, last);
    painter.drawImage(last.width() + 12, 0, savedLook);
    painter.end();
    beside.save(rig.outputDir() + QStringLiteral("/04-preview-beside-saved.png"));
    const double toLast = difference(savedLook, last);
    const double toFirst = difference(savedLook, first);
    EXPECT_LT(toLast, 0.35) << toLast;
    EXPECT_LT(toLast, toFirst / 2) << toLast << " " << toFirst;
}

// A signature podofosign put on a page turned by 90 degrees: its row in the fields list names the signer
// from the certificate in the signature and shows the verdict the status service gave.
TEST_F(WorkspaceLook, AFoundSignatureOnATurnedPageIsListedWithItsSigner) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(open({copyFixture(QStringLiteral("signed-pdf/podofosign-visible-rotate90.pdf"),
                                              QStringLiteral("turned.pdf"))}));
    QTabBar* tabs = visible<QTabBar>(QStringLiteral("sideTabs"));
    ASSERT_TRUE(tabs);
    rig.moveTo(tabs, tabs->tabRect(1).center());
    rig.click();
    SignedItem* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            row = nullptr;
            for (SignedItem* item : page->findChildren<SignedItem*>())
                if (item->isVisible()) row = item;
            return row && row->result() == QLatin1String("S");
        },
        10000))
        << (row ? row->result().toStdString() : std::string("no row"));
    auto* name = row->findChild<MyText*>(QStringLiteral("SignedItemName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("Mario Rossi"));
    rig.wait(300);
    rig.shot(QStringLiteral("01-signature-listed"));
}

// A PDF of 300 signatures opened through the toolbar: the fields tab lists them all, and a row made last
// works as the first does. The pointer on the last row selects its signature and shows its page; Tab goes
// from a row to the next one, and Enter there selects that row's signature.
TEST_F(WorkspaceLook, ThreeHundredFoundSignaturesAreListedAndEveryRowWorks) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    const QString path = files.filePath(QStringLiteral("three-hundred.pdf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_MANY_SIGNATURES_PDF), path));
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_NO_FATAL_FAILURE(open({path}));
    QTabBar* tabs = visible<QTabBar>(QStringLiteral("sideTabs"));
    ASSERT_TRUE(tabs);
    int fieldsTab = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabToolTip(i) == LocaleService::translate(QStringLiteral("title.omni.tab.signing.tooltip")))
            fieldsTab = i;
    ASSERT_GE(fieldsTab, 0);
    rig.moveTo(tabs, tabs->tabRect(fieldsTab).center());
    rig.click();
    const auto& found = FieldsService::instance().pdfSignedHandles();
    const auto row = [&](const FieldsService::Handle& field) -> SignedItem* {
        for (SignedItem* item : page->findChildren<SignedItem*>(QStringLiteral("signed:") + field->key))
            if (item->isVisibleTo(tabs->window())) return item;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return found.size() == 300 &&
                   std::all_of(found.begin(), found.end(), [&](const auto& f) { return row(f) != nullptr; });
        },
        30000))
        << found.size() << " found";
    rig.parkPointer();
    rig.wait(300);
    rig.shot(QStringLiteral("20-three-hundred-listed"));

    // The last row, scrolled into view, under the pointer.
    SignedItem* last = row(found.back());
    QScrollArea* list = nullptr;
    for (QWidget* up = last->parentWidget(); up && !list; up = up->parentWidget())
        list = qobject_cast<QScrollArea*>(up);
    ASSERT_TRUE(list);
    list->ensureWidgetVisible(last);
    rig.sync();
    rig.click(last);
    ASSERT_TRUE(QTest::qWaitFor([&] { return found.back()->isSelected(); }, 5000));
    rig.wait(300);
    rig.parkPointer();
    rig.shot(QStringLiteral("21-last-row-selected"));

    // The keyboard: from the tenth row, Tab to the eleventh, Enter selects it.
    SignedItem* tenth = row(found[9]);
    list->ensureWidgetVisible(tenth);
    rig.sync();
    rig.click(tenth);
    ASSERT_TRUE(QTest::qWaitFor([&] { return found[9]->isSelected(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tenth; }, 2000));
    rig.press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), row(found[10]))
        << test::DesktopRig::describe(QApplication::focusWidget()).toStdString();
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return found[10]->isSelected(); }, 5000));
    rig.parkPointer();
    rig.shot(QStringLiteral("22-eleventh-row-by-keyboard"));
}

}  // namespace
