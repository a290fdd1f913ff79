// The workspace page's strips and bars offscreen, driven by Qt Test input: the toolbar's and header's
// entries with their tooltips and events, the side bars' lists (documents, fields and found signatures,
// thumbnails) and their locks while signed documents wait to be saved, and the narrow footer's sheet.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "core/localization/locale_service.h"
#include "model/store/shared/store_service.h"
#include "standalone/menus/dash_menu.h"
#include "standalone/menus/top_menu.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "support/qt_wait.h"
#include "viewkit/widgets/custom_tooltip.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/page/omni_footer.h"
#include "workspace_screens/page/omni_header.h"
#include "workspace_screens/page/omni_side_bars.h"
#include "workspace_screens/page/tabs_component.h"
#include "workspace_screens/workspace_view_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class OmniBarsTest : public test::WorkspaceViewTest {
protected:
    // Two open PDFs (the second selected), the model of the toolbar rebuilt.
    void openTwo() {
        first = add(QStringLiteral("first.pdf"), pdf());
        second = add(QStringLiteral("second-with-a-rather-long-name.pdf"),
                     pdf(QStringLiteral("minimal-1.4-classic-xref.pdf")));
        showAll();
        stack().selectByKey(second->key);
        TopMenus::instance().reset();
    }
    // Puts a widget in the host at a size and lets it lay out.
    template <class W>
    W* place(W* widget, QRect geometry) {
        widget->setParent(&host);
        widget->setGeometry(geometry);
        widget->show();
        QCoreApplication::processEvents();
        return widget;
    }
    template <class W>
    static W* find(QWidget* root, const QString& name) {
        return root->findChild<W*>(name);
    }

    std::shared_ptr<test::RecordingOmniBloc> bloc = std::make_shared<test::RecordingOmniBloc>();
    std::shared_ptr<MultidocDocument> first, second;
};

TEST_F(OmniBarsTest, ToolbarShowsTheModelsEntriesAndSendsTheirEvents) {
    openTwo();
    fields().addSignPadesHandle();
    TopMenus::instance().reset();
    auto* bar = place(new OmniTopBar(bloc), QRect(0, 0, 1280, 42));
    const TopMenus& top = TopMenus::instance();
    const QList<TopMenus::Entry> entries = top.lefts + top.centers + top.rights;
    const QList<TopEntryButton*> buttons = bar->buttons();
    ASSERT_EQ(buttons.size(), entries.size());
    for (int i = 0; i < buttons.size(); ++i) {
        TopEntryButton* button = buttons[i];
        const TopStruct& entry = *entries[i];
        SCOPED_TRACE(entry.tooltipKey.toStdString());
        EXPECT_EQ(&button->entry(), &entry);
        // Tooltip: the enabled key, else the disabled key (none when it has none).
        const QString key = entry.enabled ? entry.tooltipKey : entry.disabledTooltipKey;
        EXPECT_EQ(button->tooltipKey(), key);
        auto* tooltip = CustomTooltip::of(button);
        if (key.isEmpty()) {
            EXPECT_FALSE(tooltip);
        } else {
            ASSERT_TRUE(tooltip);
            EXPECT_EQ(tooltip->message(), LocaleService::translate(key));
        }
        EXPECT_EQ(button->glyphColor(), QColor::fromRgba(entry.enabled ? entry.iconColor() : 0xFFBFBDBD));
        EXPECT_EQ(button->focusPolicy(), entry.enabled ? Qt::StrongFocus : Qt::NoFocus);
        // A press sends the entry's own event; the complete button starts the confirmation; a disabled entry
        // does nothing.
        bloc->events.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        if (!entry.enabled) {
            EXPECT_TRUE(bloc->events.isEmpty());
        } else if (entry.type == TopStructType::button) {
            EXPECT_EQ(bloc->names(), QStringList{QStringLiteral("AuthenticationEvent")});
        } else {
            ASSERT_EQ(bloc->events.size(), 1);
            EXPECT_EQ(bloc->events.first(), entry.event);
        }
    }
    shoot(bar, QStringLiteral("workspace_omni_bars"), QStringLiteral("toolbar"));

    // The keyboard alone: Tab reaches the first entry, Space and Enter press it.
    bloc->events.clear();
    buttons.first()->setFocus();
    QTest::keyClick(buttons.first(), Qt::Key_Space);
    QTest::keyClick(buttons.first(), Qt::Key_Return);
    EXPECT_EQ(bloc->names(), (QStringList{QStringLiteral("OnUploadEvent"), QStringLiteral("OnUploadEvent")}));

    // With no field the complete button is grey and does nothing. The toolbar follows that state in place:
    // no button is made again, the complete button changes its look, tooltip and focus.
    const int builds = bar->builds();
    fields().removeToSignFields();
    TopMenus::instance().reset();
    bar->applyState();
    EXPECT_EQ(bar->builds(), builds);
    EXPECT_EQ(bar->buttons(), buttons);
    TopEntryButton* complete = nullptr;
    for (TopEntryButton* button : bar->buttons())
        if (button->entry().type == TopStructType::button) complete = button;
    ASSERT_TRUE(complete);
    EXPECT_FALSE(complete->entry().enabled);
    EXPECT_TRUE(complete->styleSheet().contains(QStringLiteral("#bfbdbd")));
    EXPECT_EQ(complete->focusPolicy(), Qt::NoFocus);
    ASSERT_TRUE(CustomTooltip::of(complete));
    EXPECT_EQ(CustomTooltip::of(complete)->message(), LocaleService::translate(complete->tooltipKey()));
    bloc->events.clear();
    QTest::mouseClick(complete, Qt::LeftButton);
    EXPECT_TRUE(bloc->events.isEmpty());
    // A field again: green and pressable, still the same button.
    fields().addSignPadesHandle();
    TopMenus::instance().reset();
    bar->applyState();
    EXPECT_EQ(bar->builds(), builds);
    EXPECT_TRUE(complete->entry().enabled);
    EXPECT_TRUE(complete->styleSheet().contains(QStringLiteral("#1e8b3c")));
    QTest::mouseClick(complete, Qt::LeftButton);
    EXPECT_EQ(bloc->names(), QStringList{QStringLiteral("AuthenticationEvent")});
    // The folder entry has no tooltip while it is disabled (signed documents wait), and gets it back.
    TopEntryButton* folder = nullptr;
    for (TopEntryButton* button : bar->buttons())
        if (button->entry().tooltipKey == QLatin1String("btm.omni.top.gotofolder.tooltip")) folder = button;
    ASSERT_TRUE(folder);
    for (const bool waiting : {true, false, true}) {
        shared::StoreService::instance().pendingSave = waiting;
        TopMenus::instance().reset();
        bar->applyState();
        EXPECT_EQ(bool(CustomTooltip::of(folder)), !waiting);
    }
    shared::StoreService::instance().pendingSave = false;
    EXPECT_EQ(bar->builds(), builds);
}

TEST_F(OmniBarsTest, HeaderOpensItsMenusSendsTheProfileAndStartsTheTour) {
    auto* header = place(new OmniHeaderBar(bloc, MyScreenMediaType::lg), QRect(0, 0, 1280, 40));
    EXPECT_EQ(header->height(), 40);
    // The workspace menu: the header entries of the model; empty while the tour runs.
    for (const bool touring : {false, true}) {
        OmniOnboarding::active = touring;
        QTest::mouseClick(header->menuButton(), Qt::LeftButton);
        ASSERT_TRUE(header->menuButton()->isOpen());
        QWidget* menu = header->menuButton()->menu();
        const int rows = menu->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
        if (touring)
            EXPECT_EQ(rows, 0);
        else
            EXPECT_GT(rows, 0);
        if (!touring) shoot(&host, QStringLiteral("workspace_omni_bars"), QStringLiteral("header-menu"));
        header->state().closeMenu();
        EXPECT_FALSE(header->menuButton()->isOpen());
    }
    OmniOnboarding::active = false;
    // The keyboard opens it too.
    header->menuButton()->setFocus();
    QTest::keyClick(header->menuButton(), Qt::Key_Return);
    EXPECT_TRUE(header->menuButton()->isOpen());
    header->state().closeMenu();

    QTest::mouseClick(header->profileButton(), Qt::LeftButton);
    EXPECT_EQ(bloc->names(), QStringList{QStringLiteral("OnUserDetailsEvent")});

    // The tour: nothing without a tour; from the first step with no document, from the upload step with some.
    QTest::mouseClick(header->tourButton(), Qt::LeftButton);
    EXPECT_FALSE(OmniOnboarding::active);
    QList<int> started;
    OmniOnboarding::startTour = [&](int index) { started << index; };
    OmniOnboarding::stepIndexOf = [](const QString& key) {
        return key == QLatin1String("onboard.omni.top.upload") ? 4 : -1;
    };
    QTest::mouseClick(header->tourButton(), Qt::LeftButton);
    openTwo();
    bloc->push<omni::LoadedState>();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return bool((header->tourButton()->objectName()) ==
                        (QStringLiteral("focus:onboard.omni.intro.yesdoc")));
        },
        5000));
    QTest::mouseClick(header->tourButton(), Qt::LeftButton);
    EXPECT_EQ(started, (QList<int>{0, 4}));
    EXPECT_TRUE(OmniOnboarding::active);

    // The narrow header carries the toolbar's narrow entries instead.
    auto* narrow = place(new OmniHeaderBar(bloc, MyScreenMediaType::xs), QRect(0, 100, 500, 50));
    const TopMenus& top = TopMenus::instance();
    EXPECT_EQ(narrow->findChildren<TopEntryButton*>().size(),
              top.mobileMenuTopleft.size() + top.mobileMenuTopright.size());
    EXPECT_FALSE(narrow->menuButton());
    EXPECT_FALSE(narrow->profileButton());
    shoot(&host, QStringLiteral("workspace_omni_bars"), QStringLiteral("headers"));
}

TEST_F(OmniBarsTest, SideBarsListDocumentsFieldsAndThumbnailsAndLockWhileSignedDocumentsWait) {
    openTwo();
    second->analysisFailure = SignatureException(QStringLiteral("PDF.PASSWORD"), QStringLiteral("locked"));
    fields().addSignPadesHandle();
    auto found = PdfFieldHandle::signed_(first->key, 1, first->key + QStringLiteral("-1"),
                                         QStringLiteral("Sig1"), MySignType::pades, MySignState::signed_);
    found->signature = DocumentSignature();
    fields().appendSigned(found);

    auto* left = place(new OmniLeftBar(bloc), QRect(0, 0, 200, 700));
    left->setWindowHeight(800);
    auto* right = place(new OmniRightBar(bloc), QRect(400, 0, 200, 730));
    right->setWindowHeight(800);
    QCoreApplication::processEvents();
    EXPECT_EQ(left->size(), QSize(200, 700));
    EXPECT_EQ(right->size(), QSize(200, 730));

    // Documents: the count, a card per document with its compact name, the selected one framed.
    auto* count = find<QLabel>(left, QStringLiteral("TabTitleCount"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), QStringLiteral("(2)"));
    auto* firstCard = find<PageThumb>(left, QStringLiteral("firstPage:") + first->key);
    auto* secondCard = find<PageThumb>(left, QStringLiteral("firstPage:") + second->key);
    ASSERT_TRUE(firstCard && secondCard);
    EXPECT_FALSE(firstCard->framed());
    EXPECT_TRUE(secondCard->framed());
    EXPECT_TRUE(firstCard->requested());  // drawn through the viewer once visible
    QTest::mouseClick(firstCard, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bool((bloc->received<OnDocSelectEvent>().size()) == (1)); }, 5000));
    EXPECT_EQ(bloc->received<OnDocSelectEvent>().first()->docKey, first->key);
    EXPECT_EQ(bloc->received<OnDocSelectEvent>().first()->page, 0);
    auto* cardOfFirst = find<QWidget>(left, QStringLiteral("card:") + first->key);
    auto* remove = find<QToolButton>(cardOfFirst, QStringLiteral("removeDocument"));
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(bloc->received<OnDeleteDocumentEvent>().size(), 1);
    EXPECT_EQ(bloc->received<OnDeleteDocumentEvent>().first()->docKey, first->key);
    shoot(&host, QStringLiteral("workspace_omni_bars"), QStringLiteral("side-bars-fields"));

    // Fields: per document its found signatures, then its fields to sign; the reason when the signatures
    // could not be read. A row selects its item.
    auto* signedRow = find<SignedItem>(right, QStringLiteral("signed:") + found->key);
    ASSERT_TRUE(signedRow);
    EXPECT_EQ(signedRow->result(), QStringLiteral("NV"));
    QTest::mouseClick(signedRow, Qt::LeftButton);
    ASSERT_EQ(bloc->received<OnSignedSelectEvent>().size(), 1);
    EXPECT_EQ(bloc->received<OnSignedSelectEvent>().first()->fieldKey, found->key);
    EXPECT_FALSE(bloc->received<OnSignedSelectEvent>().first()->fromPage);
    const auto toSign = fields().pdfFieldHandles().front();
    auto* toSignRow = find<ToSignItem>(right, QStringLiteral("tosign:") + toSign->key);
    ASSERT_TRUE(toSignRow);
    QTest::mouseClick(toSignRow, Qt::LeftButton);
    ASSERT_EQ(bloc->received<OnFieldSelectEvent>().size(), 1);
    EXPECT_EQ(bloc->received<OnFieldSelectEvent>().first()->fieldKey, toSign->key);
    auto* failure = find<QLabel>(right, QStringLiteral("analysisFailure:") + second->key);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text(), LocaleService::translate(QStringLiteral("title.signed.failure.PDF.PASSWORD")));

    // Thumbnails: the second tab; a section per PDF, collapsed until opened; a page of another document
    // selects it at that page, a page of the shown document moves its viewer.
    QTabBar* tabs = right->tabBar();
    ASSERT_TRUE(tabs);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(right->tabSelection()->index(), 1);
    auto* section = find<QWidget>(right->currentPage(), QStringLiteral("thumbs:") + first->key);
    ASSERT_TRUE(section);
    EXPECT_FALSE(find<PageThumb>(section, QStringLiteral("thumb:%1:1").arg(first->key)));
    QTest::mouseClick(find<QToolButton>(section, QStringLiteral("sectionToggle")), Qt::LeftButton);
    auto* page = find<PageThumb>(section, QStringLiteral("thumb:%1:1").arg(first->key));
    ASSERT_TRUE(page);
    QTest::mouseClick(page, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bool((bloc->received<OnDocSelectEvent>().size()) == (2)); }, 5000));
    EXPECT_EQ(bloc->received<OnDocSelectEvent>().last()->page, 1);
    auto* secondSection = find<QWidget>(right->currentPage(), QStringLiteral("thumbs:") + second->key);
    QTest::mouseClick(find<QToolButton>(secondSection, QStringLiteral("sectionToggle")), Qt::LeftButton);
    QTest::mouseClick(find<PageThumb>(secondSection, QStringLiteral("thumb:%1:1").arg(second->key)),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((viewerOf(*second)->goToCalls().size()) == (1)); }, 5000));
    EXPECT_EQ(bloc->received<OnDocSelectEvent>().size(), 2);
    // A rebuild keeps the user's tab.
    bloc->push<omni::LoadedState>();
    QCoreApplication::processEvents();
    EXPECT_EQ(right->tabSelection()->index(), 1);
    shoot(&host, QStringLiteral("workspace_omni_bars"), QStringLiteral("side-bars-thumbnails"));

    // While signed documents wait to be saved the documents title's remove icon is grey and does nothing; a
    // waiting document's own remove icon too, and each says why.
    shared::StoreService::instance().pendingSave = true;
    first->signed_ = first->toSave = true;
    const int lockedBuilds = left->builds();
    bloc->push<omni::LoadingState>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(left->builds() > lockedBuilds); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return bool(!find<QToolButton>(find<QWidget>(left, QStringLiteral("card:") + first->key),
                                           QStringLiteral("removeDocument"))
                             ->property("active")
                             .toBool());
        },
        5000));
    bloc->events.clear();
    QTest::mouseClick(find<QToolButton>(left, QStringLiteral("TabTitleAction")), Qt::LeftButton);
    QTest::mouseClick(find<QToolButton>(find<QWidget>(left, QStringLiteral("card:") + first->key),
                                        QStringLiteral("removeDocument")),
                      Qt::LeftButton);
    EXPECT_TRUE(bloc->events.isEmpty());
    EXPECT_EQ(CustomTooltip::of(find<QToolButton>(find<QWidget>(left, QStringLiteral("card:") + first->key),
                                                  QStringLiteral("removeDocument")))
                  ->message(),
              LocaleService::translate(QStringLiteral("cmd.omni.tab.documents.remove.dis")));
    EXPECT_EQ(CustomTooltip::of(find<QToolButton>(left, QStringLiteral("TabTitleAction")))->message(),
              LocaleService::translate(QStringLiteral("title.omni.tab.documents.cmd.dis.tooltip")));
    // Once saved, the list's remove-all closes every document; the signed document's own remove icon
    // still does nothing in this list, and says so.
    shared::StoreService::instance().pendingSave = false;
    first->toSave = false;
    const int builds = left->builds();
    bloc->push<omni::LoadingState>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(left->builds() > builds); }, 5000));
    QTest::mouseClick(find<QToolButton>(left, QStringLiteral("TabTitleAction")), Qt::LeftButton);
    EXPECT_EQ(bloc->names(), QStringList{QStringLiteral("OnDeleteDocumentsEvent")});
    const auto savedBin = [&] {
        return find<QToolButton>(find<QWidget>(left, QStringLiteral("card:") + first->key),
                                 QStringLiteral("removeDocument"));
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return CustomTooltip::of(savedBin())->message() ==
                   LocaleService::translate(QStringLiteral("cmd.omni.tab.documents.remove.signed"));
        },
        5000));
    EXPECT_FALSE(savedBin()->property("active").toBool());
    bloc->events.clear();
    QTest::mouseClick(savedBin(), Qt::LeftButton);
    EXPECT_TRUE(bloc->events.isEmpty());
    shoot(&host, QStringLiteral("workspace_omni_bars"), QStringLiteral("side-bars-saved-signed"));
}

// A document of a thousand found signatures: its section lists a first few rows at once and the others a
// few milliseconds at a time, never all in one turn, every row after the one before it for the keyboard,
// the last made selecting its signature as the first does. A document opened beside them changes the bar's
// titles and makes no row again; a signature gone takes its row alone away.
TEST_F(OmniBarsTest, ManyFoundSignaturesAreListedInStepsInKeyboardOrderAndKept) {
    openTwo();
    constexpr int kFound = 1000;
    for (int i = 1; i <= kFound; ++i) {
        auto found =
            PdfFieldHandle::signed_(first->key, i, first->key + QStringLiteral("-1"),
                                    QStringLiteral("Sig%1").arg(i), MySignType::pades, MySignState::signed_);
        found->signature = DocumentSignature();
        fields().appendSigned(found);
    }
    auto* right = place(new OmniRightBar(bloc), QRect(400, 0, 200, 730));
    right->setWindowHeight(800);
    const auto rows = [&] { return right->findChildren<SignedItem*>(); };
    EXPECT_GE(rows().size(), 8);
    EXPECT_LT(rows().size(), kFound);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == kFound; }, 20000));

    auto* section = find<QWidget>(right, QStringLiteral("fields:") + first->key);
    ASSERT_TRUE(section);
    QWidget* at = find<QToolButton>(section, QStringLiteral("sectionToggle"));
    for (const auto& field : fields().pdfSignedHandles()) {
        do at = at->nextInFocusChain();
        while (at->focusPolicy() == Qt::NoFocus);
        ASSERT_EQ(at->objectName(), QStringLiteral("signed:") + field->key);
    }
    const auto lastFound = fields().pdfSignedHandles().back();
    auto* lastRow = find<SignedItem>(right, QStringLiteral("signed:") + lastFound->key);
    ASSERT_TRUE(lastRow);
    QTest::mouseClick(lastRow, Qt::LeftButton);
    ASSERT_EQ(bloc->received<OnSignedSelectEvent>().size(), 1);
    EXPECT_EQ(bloc->received<OnSignedSelectEvent>().first()->fieldKey, lastFound->key);

    // A third document beside them: the titles follow, the rows stay.
    const QList<SignedItem*> listed = rows();
    const int builds = right->builds();
    add(QStringLiteral("third.pdf"), pdf());
    showAll();
    bloc->push<omni::LoadedState>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->builds() > builds; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), listed);

    // One signature gone: its row alone.
    const std::vector<FieldsService::Handle> kept(fields().pdfSignedHandles().begin() + 1,
                                                  fields().pdfSignedHandles().end());
    const QString gone = QStringLiteral("signed:") + fields().pdfSignedHandles().front()->key;
    fields().resetPdfSignedHandles();
    for (const auto& field : kept) fields().appendSigned(field);
    bloc->push<omni::LoadedState>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == kFound - 1; }, 5000));
    EXPECT_FALSE(find<SignedItem>(right, gone));
    for (SignedItem* row : rows()) EXPECT_TRUE(listed.contains(row));
}

TEST_F(OmniBarsTest, ThumbnailsOfALongDocumentAreMadeAsTheyComeNearTheViewInPageOrder) {
    const auto long300 = add(QStringLiteral("long.pdf"), pdf(QStringLiteral("pages-300.pdf")));
    showAll();
    stack().selectByKey(long300->key);
    auto* right = place(new OmniRightBar(bloc), QRect(400, 0, 200, 730));
    right->setWindowHeight(800);
    QCoreApplication::processEvents();
    QTabBar* tabs = right->tabBar();
    ASSERT_TRUE(tabs);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    auto* section = find<QWidget>(right->currentPage(), QStringLiteral("thumbs:") + long300->key);
    ASSERT_TRUE(section);
    QTest::mouseClick(find<QToolButton>(section, QStringLiteral("sectionToggle")), Qt::LeftButton);
    const auto thumb = [&](int n) {
        return find<PageThumb>(section, QStringLiteral("thumb:%1:%2").arg(long300->key).arg(n));
    };
    // A screenful at once, not the 300 pages.
    ASSERT_TRUE(thumb(1));
    QCoreApplication::processEvents();
    EXPECT_LT(section->findChildren<PageThumb*>().size(), 16);
    EXPECT_FALSE(thumb(300));

    // Scrolled to the end: the last pages come, each in its page's place.
    auto* scroll = qobject_cast<QScrollArea*>(section->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumb(300) && thumb(300)->isVisible(); }, 5000));
    EXPECT_LT(section->findChildren<PageThumb*>().size(), 32);
    EXPECT_EQ(thumb(300)->mapTo(section, QPoint(0, 0)).y() - thumb(1)->mapTo(section, QPoint(0, 0)).y(),
              299 * 240);
    // Then back to the middle: those pages are made last.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumb(150) && thumb(150)->isVisible(); }, 5000));
    QList<int> made;
    for (int n = 1; n <= 300; ++n)
        if (thumb(n)) made << n;
    // Tab goes through the pages made in page order.
    ASSERT_GT(made.size(), 20);
    for (qsizetype i = 0; i + 1 < made.size(); ++i) {
        QWidget* next = thumb(made[i])->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
        EXPECT_EQ(next, thumb(made[i + 1])) << made[i];
    }
}

TEST_F(OmniBarsTest, NarrowFooterOpensItsSheetAndLocksRemovalWhileSignedDocumentsWait) {
    OmniFooterController controller;
    auto* footer = place(new OmniFooterBar(bloc, MyScreenMediaType::xs, &controller), QRect(0, 744, 500, 56));
    // No document: the menu button alone.
    EXPECT_TRUE(footer->tabButtons().isEmpty());
    QTest::mouseClick(footer->menuButton(), Qt::LeftButton);
    ASSERT_TRUE(footer->menuButton()->isOpen());
    EXPECT_EQ(footer->menuButton()->menu()->width(), 200);
    footer->state().closeMenu();

    openTwo();
    bloc->push<omni::LoadingState>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((footer->tabButtons().size()) == (3)); }, 5000));
    QTest::mouseClick(footer->tabButtons().at(0), Qt::LeftButton);
    EXPECT_EQ(controller.height(), 356.0);
    ASSERT_TRUE(footer->sheet());
    EXPECT_EQ(footer->sheet()->height(), 300);
    ASSERT_EQ(footer->panels().size(), 1);
    EXPECT_EQ(footer->panels().first()->objectName(), QStringLiteral("footerDocuments"));
    QTest::mouseClick(footer->tabButtons().at(2), Qt::LeftButton);
    ASSERT_EQ(footer->panels().size(), 1);
    EXPECT_EQ(footer->panels().first()->objectName(), QStringLiteral("footerThumbnails"));
    VTRY_COMPARE(footer->geometry(), QRect(0, 444, 500, 356));
    shoot(&host, QStringLiteral("workspace_omni_bars"), QStringLiteral("footer-thumbnails"));

    // The documents panel: its remove-all and a signed document's remove icon locked while signed documents
    // wait to be saved.
    shared::StoreService::instance().pendingSave = true;
    first->signed_ = first->toSave = true;
    QTest::mouseClick(footer->tabButtons().at(0), Qt::LeftButton);
    QWidget* documents = footer->panels().first();
    bloc->events.clear();
    QTest::mouseClick(find<QToolButton>(documents, QStringLiteral("TabTitleAction")), Qt::LeftButton);
    auto* firstCard = find<QWidget>(documents, QStringLiteral("card:") + first->key);
    ASSERT_TRUE(firstCard);
    QTest::mouseClick(find<QToolButton>(firstCard, QStringLiteral("removeDocument")), Qt::LeftButton);
    EXPECT_TRUE(bloc->events.isEmpty());
    shoot(&host, QStringLiteral("workspace_omni_bars"), QStringLiteral("footer-documents-locked"));
    // Once saved, the narrow strip closes the signed document.
    shared::StoreService::instance().pendingSave = false;
    first->toSave = false;
    bloc->push<omni::LoadingState>();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget* card = find<QWidget>(footer->panels().first(), QStringLiteral("card:") + first->key);
            return card &&
                   find<QToolButton>(card, QStringLiteral("removeDocument"))->property("active").toBool();
        },
        5000));
    bloc->events.clear();
    QTest::mouseClick(
        find<QToolButton>(find<QWidget>(footer->panels().first(), QStringLiteral("card:") + first->key),
                          QStringLiteral("removeDocument")),
        Qt::LeftButton);
    EXPECT_EQ(bloc->names(), QStringList{QStringLiteral("OnDeleteDocumentEvent")});

    // A close icon closes the sheet.
    QTest::mouseClick(find<QWidget>(footer->panels().first(), QStringLiteral("footerClose")), Qt::LeftButton);
    EXPECT_EQ(controller.height(), 56.0);
    EXPECT_FALSE(footer->sheet());

    // A first CAdES field opens the sheet once on the fields.
    fields().addSignCadesHandle();
    bloc->push<omni::LoadingState>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((controller.height()) == (356.0)); }, 5000));
    ASSERT_EQ(footer->panels().size(), 1);
    EXPECT_EQ(footer->panels().first()->objectName(), QStringLiteral("footerFields"));
    footer->closeSheet();
    bloc->push<omni::LoadingState>();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.height(), 56.0);
}

}  // namespace
