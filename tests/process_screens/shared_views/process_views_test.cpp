// The shared views of the process screens driven with Qt Test input: what each entry kind draws in the
// two renderer styles, which presses reach the signing controller, the popup menu's entries, the panel
// title row, the document-name label and the tooltip. Images under build/test-output/process_views/.
#include "process_screens/shared_views/process_views.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "model/documents/process/velmora_document.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/custom_tooltip.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"

using namespace velmora;
using namespace velmora::process;

namespace {

// An event only the test's controller handles; it carries the name of the entry that sent it.
class ProbeEvent : public SignerEvent {
public:
    explicit ProbeEvent(QString name) : name(std::move(name)) {}
    QString name;
};

// Stands in for the signing controller the views send to. It records each ProbeEvent by name in
// arrival order, so comparing the whole list with the expected one catches missing, doubled and
// wrong events alike.
class ProbeBloc : public SignerBloc {
public:
    ProbeBloc() {
        // The handler never suspends; the co_return is what makes the lambda a coroutine with the
        // declared return type.
        on<ProbeEvent>([this](std::shared_ptr<const ProbeEvent> event) -> QCoro::Task<> {
            received << event->name;
            co_return;
        });
    }
    QStringList received;
};

std::shared_ptr<const SignerEvent> probe(const QString& name) {
    return std::make_shared<const ProbeEvent>(name);
}

// Builds an entry whose text is both its label and the name its event carries, so a recorded name
// identifies the entry that sent it. Without a tooltip key, the item's own tooltipKey is left as
// constructed.
CommandItem entry(CommandItemType type, const QString& text, bool enabled, const QString& tooltipKey = {}) {
    CommandItem item;
    item.type = type;
    item.enabled = enabled;
    item.plainText = text;
    item.icon = IconGlyph{IconGlyph::Font::materialIcons, 0xE88E};
    if (!tooltipKey.isEmpty()) item.tooltipKey = tooltipKey;
    // The colours of the command bar's white entries.
    item.backgroundColorSet = QColor(Qt::white);
    // Disabled entries get blue too, so the disabled colour expected of them later has to come
    // from the view and not from this helper.
    item.textColorSet = item.iconColorSet = QColor::fromRgba(CommandColors::blue);
    // The event is attached even when the entry is disabled. An empty record after a click then
    // means the view held the event back, not that there was none to send.
    item.event = probe(text);
    return item;
}

class ProcessViewsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::setRootLevel(Level::All);
        // Only records written from here on reach `lines`, so the listener has to be in place
        // before a test builds its views: building them writes lines that the tests look for.
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        clock.install();
        // Fixes the language before any view is built, since labels and tooltips are compared with
        // what translate() returns during the test.
        test::runTask([]() -> QCoro::Task<> {
            auto change = LocaleService::instance().change(LanguageTypes::english);
            co_await std::move(change);
        }());
        AppStyle::init();
        bloc = SignerBloc::create<ProbeBloc>();
        host = new QWidget;
        row = new QHBoxLayout(host);
        // The provider receives the ready controller with an empty factory. Keeping `bloc` typed
        // as ProbeBloc lets the tests read `received` from the same object the views send to.
        provider = std::make_unique<BlocProviderBase>(bloc, BlocProviderBase::Factory{}, host);
        provider->resize(700, 300);
    }
    void TearDown() override {
        // The provider goes first, while the controller is still open; the controller is closed
        // and released after it, and the base fixture is torn down last.
        provider.reset();
        bloc->close();
        bloc.reset();
        ServicesTest::TearDown();
    }
    // Adding a view to the row makes it a child of `host`, so tests don't delete the views they
    // place. The stretch takes the spare width on the right, and the event pass lets showing and
    // layout settle before clicks or pictures.
    void place(const QList<QWidget*>& views) {
        for (QWidget* view : views) row->addWidget(view);
        row->addStretch();
        provider->show();
        QApplication::processEvents();
    }
    void shot(QWidget& widget, const QString& name) {
        QApplication::processEvents();
        widget.grab().save(test::testOutputDir("process_views") + "/" + name + ".png");
    }
    // Searches everything logged since SetUp, as `lines` is never cleared between steps of a test.
    bool logged(const QString& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    }
    // Whether the widget's picture holds a pixel of this colour.
    static bool hasInk(QWidget* widget, QColor color) {
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                // A pixel counts when it is nearly opaque and each channel is less than 12 away: a
                // wanted red of 100 accepts 89 to 111. Faint, blended edge pixels therefore don't
                // match by accident, and a single solid one is enough.
                if (p.alpha() > 200 && std::abs(p.red() - color.red()) < 12 &&
                    std::abs(p.green() - color.green()) < 12 && std::abs(p.blue() - color.blue()) < 12)
                    return true;
            }
        return false;
    }
    // Looks for the named label inside the view, then tries the view itself as the label. With
    // neither, the result is an invalid colour, which fails a comparison with a real one.
    static QColor textColor(QWidget* view) {
        auto* text = view->findChild<MyText*>("CommandText");
        if (!text) text = qobject_cast<MyText*>(view);
        return text ? text->resolvedStyle().color : QColor();
    }

    test::FakeClock clock;
    QStringList lines;
    std::shared_ptr<ProbeBloc> bloc;
    QWidget* host = nullptr;
    QHBoxLayout* row = nullptr;
    std::unique_ptr<BlocProviderBase> provider;
};

// Each entry kind in each style: what it shows, whether a click sends its event (once) and whether the
// button stays out of the toolkit's disabled state.
TEST_F(ProcessViewsTest, EntriesDrawTheirKindAndOnlyEnabledEntriesSendOnce) {
    struct Case {
        const char* name;
        bool side;
        CommandItemType type;
        bool enabled;
        const char* button;  // object name of the control, "" for none
        bool icon;           // an icon is shown
        bool sends;
    };
    // The same kind gives different controls in the two styles: an `item` is a CommandButton in
    // the command bar but a CommandIconButton at the side, and `buttoms` has no button there.
    // Being disabled removes the icon only from the command bar's `item`.
    const Case cases[] = {
        {"cmd-item-on", false, CommandItemType::item, true, "CommandButton", true, true},
        {"cmd-item-off", false, CommandItemType::item, false, "CommandButton", false, false},
        {"cmd-icon-on", false, CommandItemType::buttoms, true, "CommandIconButton", true, true},
        {"cmd-icon-off", false, CommandItemType::buttoms, false, "CommandIconButton", true, false},
        {"side-item-on", true, CommandItemType::item, true, "CommandIconButton", true, true},
        {"side-item-off", true, CommandItemType::item, false, "CommandIconButton", true, false},
        {"side-icon", true, CommandItemType::buttoms, true, "", false, false},
        {"cmd-title", false, CommandItemType::title, true, "", false, false},
    };
    QList<CommandItem> command, side;
    // The conditional yields the chosen list itself, not a copy, so the append lands in `side` or
    // `command`. Each list keeps the table's order.
    for (const Case& c : cases) (c.side ? side : command) << entry(c.type, c.name, c.enabled);
    const QList<QWidget*> commandViews = showCommandItems(command);
    const QList<QWidget*> sideViews = showBottomItems(side);
    place(commandViews + sideViews);
    shot(*provider, "entries");

    // Each renderer's views have their own position, because the table mixes the styles: the last
    // case, cmd-title, is the eighth row but the fifth command view. This relies on one view per
    // entry, in order.
    int commandAt = 0, sideAt = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* view = c.side ? sideViews.at(sideAt++) : commandViews.at(commandAt++);
        auto* button = qobject_cast<MyButton*>(view);
        // A view that is no button gives a null QString, which compares equal to the table's empty
        // name.
        EXPECT_EQ(button ? button->objectName() : QString(), QString(c.button));
        EXPECT_EQ(view->findChild<MyIcon*>() != nullptr, c.icon);
        if (c.type == CommandItemType::item && !c.side) {
            EXPECT_EQ(textColor(view), c.enabled ? QColor::fromRgba(CommandColors::blue)
                                                 : QColor::fromRgba(CommandColors::disabled));
        }
        // Cases without a button stop here, so their `sends` value is not checked.
        if (!button) continue;
        // This holds for disabled entries as well. Qt drops mouse presses on a disabled widget, so
        // without this check an empty record would say nothing about the view's own decision not
        // to send.
        EXPECT_TRUE(button->isEnabled());
        bloc->received.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(bloc->received, c.sends ? QStringList{c.name} : QStringList{});
    }
    EXPECT_TRUE(logged("BOTTOM.ITEM cmd-item-on|#ffffffff"));
}

TEST_F(ProcessViewsTest, TooltipShowsItsTranslationAfterTheRestAndIsLogged) {
    QList<CommandItem> items{entry(CommandItemType::item, "info", true, "v3.command.info.btm.tooltip"),
                             CommandItem::divider()};
    const QList<QWidget*> views = showCommandItems(items);
    place(views);
    const QString text = LocaleService::translate("v3.command.info.btm.tooltip");
    // With an empty translation the log check below would match on the key alone and prove little.
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(logged("TOOLTIP --> v3.command.info.btm.tooltip: " + text));
    auto* tooltip = velmora::CustomTooltip::of(views.at(0));
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(velmora::CustomTooltip::of(views.at(1)), nullptr);
    EXPECT_EQ(tooltip->message(), text);
    EXPECT_EQ(tooltip->style().maxLines, 4);
    EXPECT_EQ(tooltip->style().width, 200);
    // The rest over the view is timed on the fake clock: still hidden after 150 ms, shown by 210
    // ms in total. The delay must therefore end somewhere between the two.
    QTest::mouseMove(views.at(0));
    QApplication::processEvents();
    clock.advance(150);
    EXPECT_FALSE(tooltip->isShown());
    clock.advance(60);
    ASSERT_TRUE(tooltip->isShown());
    shot(*tooltip->bubble(), "tooltip");
}

TEST_F(ProcessViewsTest, TitleRowClosesOnlyWhenItsEntrySends) {
    CommandItem close = entry(CommandItemType::item, "Signed fields", true);
    CommandItem closed = entry(CommandItemType::item, "No action", false);
    QWidget* withClose = titleModal(close);
    QWidget* without = titleModal(closed);
    place({withClose, without});
    shot(*provider, "title-rows");
    auto* button = withClose->findChild<MyButton*>("TitleModalClose");
    ASSERT_NE(button, nullptr);
    // Searches for a button of any name: the entry that sends nothing has no button at all, rather
    // than one that ignores clicks.
    EXPECT_EQ(without->findChild<MyButton*>(), nullptr);
    EXPECT_EQ(withClose->findChild<MyText*>("TitleModalText")->text(), "Signed fields");
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(bloc->received, QStringList{"Signed fields"});
}

TEST_F(ProcessViewsTest, DocumentNameIsTheSignedNameWhenThereIsOne) {
    VelmoraDocument document;
    document.fileName = "contract.pdf";
    auto* plain = qobject_cast<MyText*>(signedFileName(document));
    document.signedName = "contract-signed.pdf";
    // The first label was built before signedName was set and must still read contract.pdf
    // afterwards, so the name is taken when the label is made.
    auto* signedLabel = qobject_cast<MyText*>(signedFileName(document));
    EXPECT_EQ(plain->text(), "contract.pdf");
    EXPECT_EQ(signedLabel->text(), "contract-signed.pdf");
    EXPECT_EQ(signedLabel->resolvedStyle().color, QColor::fromRgba(0xFF235789));
    // These labels are never placed in the row, so no parent deletes them.
    delete plain;
    delete signedLabel;
}

TEST_F(ProcessViewsTest, PopupShowsLabelsMarksTheSelectedValueAndSendsTheChosenEntry) {
    auto item = [](const QString& value, std::optional<QString> key, std::optional<QString> plain) {
        CustomPopupItem i;
        i.value = value;
        i.locKey = key;
        i.plainText = plain;
        // The entry for everything has an empty value, so its event is named "all" to keep it
        // recognisable in the record.
        i.event = probe(value.isEmpty() ? "all" : value);
        return i;
    };
    MyCustomPopupMenu::Params params;
    // The entries cover three ways to a label: a key with a translation, a key without one that
    // falls back to the plain text, and plain text alone.
    params.items = {item("", QString("v3.command.signed.signers.type.all"), std::nullopt),
                    CustomPopupItem::divider(), item("s1", QString("no.such.key"), QString("Mario Rossi")),
                    item("s2", std::nullopt, QString("Giulia Verdi"))};
    params.selectedValue = "s2";
    params.icon = IconGlyph{IconGlyph::Font::materialIcons, 0xE5CF};
    auto* menu = new MyCustomPopupMenu(params);
    params.enabled = false;
    auto* off = new MyCustomPopupMenu(params);
    place({menu, off});

    // A menu that is not enabled shows a grey icon and opens nothing.
    EXPECT_TRUE(hasInk(off->button(), QColor::fromRgba(CommandColors::disabled)));
    EXPECT_FALSE(hasInk(off->button(), QColor::fromRgba(CommandColors::blue)));
    EXPECT_TRUE(hasInk(menu->button(), QColor::fromRgba(CommandColors::blue)));
    QTest::mouseClick(off->button(), Qt::LeftButton);
    EXPECT_FALSE(off->isOpen());

    QTest::mouseClick(menu->button(), Qt::LeftButton);
    ASSERT_TRUE(menu->isOpen());
    const QList<QWidget*> entries = menu->entries();
    // Four items give three entries, because the divider is not counted. The indexes used below
    // depend on this size.
    ASSERT_EQ(entries.size(), 3);
    QStringList labels;
    for (QWidget* e : entries) labels << e->findChild<MyText*>()->text();
    EXPECT_EQ(labels, (QStringList{LocaleService::translate("v3.command.signed.signers.type.all"),
                                   "Mario Rossi", "Giulia Verdi"}));
    EXPECT_EQ(entries.at(2)->findChild<MyText*>()->resolvedStyle().color,
              QColor::fromRgba(CommandColors::green));
    EXPECT_NE(entries.at(1)->findChild<MyText*>()->resolvedStyle().color,
              QColor::fromRgba(CommandColors::green));
    // The popup opens 10 below and 10 to the left of the anchor.
    const QPoint anchorAt = menu->anchor()->mapTo(menu->window(), QPoint(0, 0));
    // With the anchor at (100, 40) in the window, the popup is expected at (90, 50). pos() is
    // relative to the popup's parent, so both sides must share the window's origin.
    EXPECT_EQ(menu->anchor()->menu()->pos(), anchorAt + QPoint(-10, 10));
    shot(*provider, "popup-open");

    QTest::mouseClick(entries.at(1), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(menu->isOpen());
    // Nothing was cleared before this point, so the single name also shows that clicking the
    // disabled menu and opening this one sent no event.
    EXPECT_EQ(bloc->received, QStringList{"s1"});

    // By keyboard: down from the first entry, then Return, chooses the second.
    bloc->received.clear();
    QTest::mouseClick(menu->button(), Qt::LeftButton);
    // The entries are fetched again for this opening instead of reusing the list from the first
    // one.
    QWidget* first = menu->entries().at(0);
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Down);
    // Return goes to whatever holds the focus after Down. Had the focus stayed on the first entry,
    // "all" would be recorded; "s1" shows that one press also passes over the divider.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(bloc->received, QStringList{"s1"});
}

}  // namespace
