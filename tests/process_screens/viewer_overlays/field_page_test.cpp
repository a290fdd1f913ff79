// The field overlay driven with Qt Test mouse input: the looks by field state, confirmation and selection
// (images under build/test-output/field_page/), the marks, the hover buttons, taps, drags and resizes, the
// preset ring, and a drag that moves only its own view.
#include "process_screens/viewer_overlays/field_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/pdf/pdf_viewer_controller.h"
#include "model/documents/process/velmora_document.h"
#include "model/documents/process/vistra_handle.h"
#include "model/presets/process/signature_settings.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"
#include "process_screens/viewer_overlays/manipulating_draw.h"
#include "support/fake_clock.h"
#include "support/fake_pdf_viewer_controller.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/bloc_provider.h"

using namespace velmora;
using namespace velmora::process;

namespace {

// Records the two events the view sends instead of handling them.
class RecordingBloc : public SignerBloc {
public:
    RecordingBloc() {
        on<OnFieldAddedSelectEvent>(
            [this](std::shared_ptr<const OnFieldAddedSelectEvent> e) -> QCoro::Task<> {
                received << "select:" + e->fieldKey;
                co_return;
            });
        on<OnFieldConfirmAction>([this](std::shared_ptr<const OnFieldConfirmAction> e) -> QCoro::Task<> {
            received << "confirm:" + e->fieldKey;
            co_return;
        });
    }
    QStringList received;
};

// A mouse event at a point of the widget, with its global position.
void send(QWidget* widget, QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A press, moves by each step, and a release, at fixed places of the screen: the widget may move under the
// pointer meanwhile.
void drag(QWidget* widget, QPointF from, const QList<QPointF>& steps) {
    auto at = [widget](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, widget->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    QPointF global = widget->mapToGlobal(from);
    at(QEvent::MouseButtonPress, global, Qt::LeftButton);
    for (const QPointF& step : steps) {
        global += step;
        at(QEvent::MouseMove, global, Qt::LeftButton);
    }
    at(QEvent::MouseButtonRelease, global, Qt::NoButton);
}

void tap(QWidget* widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

class FieldPageTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        clock.install();
        AppStyle::init();
        bloc = SignerBloc::create<RecordingBloc>();
        page = new QWidget;
        page->setAutoFillBackground(true);
        QPalette white = page->palette();
        white.setColor(QPalette::Window, Qt::white);
        page->setPalette(white);
        provider = std::make_unique<BlocProviderBase>(bloc, BlocProviderBase::Factory{}, page);
        // The page's other controls come before the fields, as on the signing page: the window's first
        // focus goes there, not to a field (a field the keyboard comes to is selected).
        auto* before = new QPushButton(QStringLiteral("before"), page);
        before->setGeometry(380, 280, 20, 20);
        provider->resize(400, 300);
        provider->show();
        before->setFocus();
    }
    void TearDown() override {
        provider.reset();
        bloc->close();
        bloc.reset();
        ServicesTest::TearDown();
    }

    // A field at (60, 60) of w x h view pixels on an upright A4 page at the zoom.
    static std::shared_ptr<FieldBean> field(FieldState state, double w, double h, bool editable = true,
                                            FieldMandatory mandatory = FieldMandatory::empty,
                                            double zoom = 1) {
        auto f = FieldBean::todo("doc-1", 1, mandatory, "page-1");
        f->state = state;
        f->setFieldAppearance(PdfFieldAppearance::todo(1, 0, 0, 1, 1));
        PdfFieldAppearance& shown = f->fieldAppearance();
        // Laid out at the zoom with its box at (60, 60) of the page as shown.
        shown.moveAdded(PageRotation::none, 842, 595, zoom, 60, 60, w, h);
        shown.position.isEditable = editable;
        return f;
    }
    // The view of the field placed as the viewer places it: the box on the painted rectangle.
    FieldPage* show(std::shared_ptr<FieldBean> f) {
        auto* view = static_cast<FieldPage*>(FieldPageFactory().createFieldView(f, page));
        const PdfFieldPosition& p = f->fieldAppearance().position;
        view->setGeometry(
            QRectF(p.paintX, p.paintY, p.paintW, p.paintH).toRect().marginsAdded(FieldPage::kOutset));
        view->show();
        QApplication::processEvents();
        return view;
    }
    void select(const std::shared_ptr<FieldBean>& f) { FieldService::instance().selectedToSignKey = f->key; }
    QStringList received() {
        QApplication::processEvents();
        return std::exchange(bloc->received, {});
    }
    // The colour inside the box, off the border and the marks.
    // The view as it shows over the white page.
    QImage shown(FieldPage* view) const { return page->grab(view->geometry()).toImage(); }
    QColor fillOf(FieldPage* view) const {
        const QImage image = shown(view);
        const FieldRect r = view->painted();
        return image.pixelColor(FieldPage::kOutset.left() + int(r.w / 2),
                                FieldPage::kOutset.top() + int(r.h / 2));
    }
    QColor borderOf(FieldPage* view) const {
        const QImage image = shown(view);
        const FieldRect r = view->painted();
        return image.pixelColor(FieldPage::kOutset.left() + int(r.w / 2), FieldPage::kOutset.top() + 1);
    }

    test::FakeClock clock;
    std::shared_ptr<RecordingBloc> bloc;
    QWidget* page = nullptr;
    std::unique_ptr<BlocProviderBase> provider;
};

// The preset's image: dark text in the box.
bool hasDarkInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 60) return true;
    return false;
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 25 && std::abs(a.green() - b.green()) < 25 &&
           std::abs(a.blue() - b.blue()) < 25;
}

// Every look over a white page: which look, the border and fill colours, and the layers shown.
TEST_F(FieldPageTest, LooksFollowStateConfirmationAndSelection) {
    const QColor green = QColor::fromRgba(0xFF1E8B3C), blue = QColor::fromRgba(0xFF235789);
    const QColor greenOnWhite(0x99, 0xC5, 0xA5);  // green at 40 % over white
    const QColor white(Qt::white);
    struct Case {
        const char* name;
        FieldState state;
        bool confirmed;
        bool selected;
        FieldPage::Look look;
        QColor border;
        QColor fill;  // invalid: the preset's image covers the box
        bool diagonal;
    };
    const Case cases[] = {
        {"todo", FieldState::todo, false, false, FieldPage::Look::added, green, greenOnWhite, false},
        {"todo-selected", FieldState::todo, false, true, FieldPage::Look::added, blue, greenOnWhite, true},
        {"todo-confirmed", FieldState::todo, true, false, FieldPage::Look::added, green, QColor(), false},
        {"todo-confirmed-selected", FieldState::todo, true, true, FieldPage::Look::added, blue, QColor(),
         true},
        {"added", FieldState::added, false, false, FieldPage::Look::added, green, QColor(), false},
        {"added-selected", FieldState::added, false, true, FieldPage::Look::added, blue, QColor(), true},
        {"signed", FieldState::completed, false, false, FieldPage::Look::signed_, QColor(0xCC, 0xCA, 0xCA),
         white, false},
        {"signed-selected", FieldState::completed, false, true, FieldPage::Look::signed_,
         QColor(0x91, 0xAB, 0xC4), white, false},
        {"adding", FieldState::adding, false, false, FieldPage::Look::adding, QColor(0x91, 0xAB, 0xC4), white,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = field(c.state, 160, 60);
        f->confirmed = c.confirmed;
        if (c.selected)
            select(f);
        else
            FieldService::instance().selectedToSignKey.clear();
        FieldPage* view = show(f);
        // The appearance's picture is made on the pool: the field draws it once it is there.
        if (!c.fill.isValid()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return hasDarkInk(shown(view)); }, 5000));
        }
        shown(view).save(test::testOutputDir("field_page") + "/" + c.name + ".png");
        EXPECT_EQ(view->look(), c.look);
        EXPECT_TRUE(near(borderOf(view), c.border)) << borderOf(view).name().toStdString();
        if (c.fill.isValid()) {
            EXPECT_TRUE(near(fillOf(view), c.fill)) << fillOf(view).name().toStdString();
        } else {
            EXPECT_TRUE(hasDarkInk(shown(view)));
        }
        EXPECT_EQ(view->handle(FieldHandle::diagonal)->isVisibleTo(view), c.diagonal);
        EXPECT_EQ(view->moveArea()->isVisibleTo(view), c.look == FieldPage::Look::added);
        EXPECT_EQ(view->tapArea()->isVisibleTo(view), c.look != FieldPage::Look::added);
        delete view;
    }
    // A field of another kind, or empty, draws nothing and takes no pointer input.
    auto stamp = field(FieldState::todo, 160, 60);
    stamp->type = FieldType::stamp;
    FieldPage* none = show(stamp);
    EXPECT_EQ(none->look(), FieldPage::Look::none);
    EXPECT_TRUE(none->testAttribute(Qt::WA_TransparentForMouseEvents));
    delete none;
}

// The mandatory and lock marks need more than 40 x 20; the lock sits 19 pixels right of the mandatory mark.
TEST_F(FieldPageTest, MarksShowOnlyOnFieldsLargerThan40By20) {
    struct Case {
        double w, h;
        bool editable;
        bool mandatory, lock;
    };
    const Case cases[] = {{40, 20, false, false, false},
                          {41, 21, false, true, true},
                          {41, 21, true, true, false},
                          {100, 20, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2 editable %3").arg(c.w).arg(c.h).arg(c.editable).toStdString());
        FieldPage* view = show(field(FieldState::todo, c.w, c.h, c.editable, FieldMandatory::mandatory));
        EXPECT_EQ(view->mandatoryMark()->isVisibleTo(view), c.mandatory);
        EXPECT_EQ(view->lockMark()->isVisibleTo(view), c.lock);
        if (c.mandatory && c.lock) {
            EXPECT_EQ(view->lockMark()->x() - view->mandatoryMark()->x(), 19);
        }
        delete view;
    }
    FieldPage* marked = show(field(FieldState::todo, 120, 50, false, FieldMandatory::mandatory));
    shown(marked).save(test::testOutputDir("field_page") + "/mandatory-locked.png");
    delete marked;
    FieldPage* notMandatory = show(field(FieldState::todo, 100, 40, false, FieldMandatory::empty));
    EXPECT_FALSE(notMandatory->mandatoryMark()->isVisibleTo(notMandatory));
    EXPECT_EQ(notMandatory->lockMark()->pos(),
              QPoint(FieldPage::kOutset.left() + 1, FieldPage::kOutset.top() + 1));
    delete notMandatory;
}

// The action and preset buttons of a confirmed field stand beside its box, clear of the appearance in it,
// and show only while the pointer is on the field or on them; the pointer going from the field onto a
// button keeps them; the action button's release confirms.
TEST_F(FieldPageTest, ConfirmedFieldShowsItsButtonsBesideItWhileHovered) {
    auto open = field(FieldState::todo, 160, 60);
    FieldPage* plain = show(open);
    auto confirmedField = field(FieldState::todo, 160, 60);
    confirmedField->confirmed = true;
    select(confirmedField);
    FieldPage* confirmed = show(confirmedField);
    EXPECT_EQ(plain->moveArea()->width(), confirmed->moveArea()->width());

    for (FieldPage* view : {plain, confirmed}) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(view->moveArea(), &enter);
    }
    EXPECT_TRUE(plain->state().actionHover);
    EXPECT_FALSE(plain->actionButton()->isVisible());
    ASSERT_TRUE(confirmed->actionButton()->isVisible());
    ASSERT_TRUE(confirmed->presetButton()->isVisible());
    const QRect box(FieldPage::kOutset.left(), FieldPage::kOutset.top(), 160, 60);
    for (QWidget* button : {confirmed->actionButton(), confirmed->presetButton()}) {
        EXPECT_FALSE(button->geometry().intersects(box)) << button->objectName().toStdString();
        EXPECT_TRUE(confirmed->mask().contains(button->geometry().center()));
    }
    confirmed->hide();
    plain->hide();
    confirmed->show();
    const QImage hovered = page->grab(confirmed->geometry()).toImage();
    hovered.save(test::testOutputDir("field_page") + "/todo-confirmed-hovered.png");
    // The ticked box's grey box shows beside the field.
    EXPECT_NE(hovered.pixelColor(confirmed->actionButton()->geometry().center()), QColor(Qt::white));
    // From the field onto the tick: the leave of the one and the enter of the other keep the buttons.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(confirmed->moveArea(), &leave);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(confirmed->actionButton(), &enter);
    QApplication::processEvents();
    EXPECT_TRUE(confirmed->state().actionHover);
    EXPECT_TRUE(confirmed->presetButton()->isVisible());
    tap(confirmed->actionButton());
    EXPECT_EQ(received(), QStringList{"confirm:" + confirmedField->key});
    // Off the tick and the field: the buttons go and take no pointer.
    QApplication::sendEvent(confirmed->actionButton(), &leave);
    QApplication::processEvents();
    EXPECT_FALSE(confirmed->state().actionHover);
    EXPECT_FALSE(confirmed->actionButton()->isVisible());
    EXPECT_FALSE(confirmed->mask().contains(confirmed->actionButton()->geometry().center()));
    delete plain;
    delete confirmed;
}

// Taps and drags on the move area: what reaches the controller.
TEST_F(FieldPageTest, TapsConfirmASelectedFieldAndDragsSelectAnUnselectedOne) {
    auto f = field(FieldState::todo, 160, 60, false);
    FieldPage* view = show(f);
    // Not selected: the press selects, the tap sends nothing more.
    tap(view->moveArea());
    EXPECT_EQ(received(), QStringList{"select:" + f->key});
    // Selected and not confirmed: the tap confirms.
    select(f);
    tap(view->moveArea());
    EXPECT_EQ(received(), QStringList{"confirm:" + f->key});
    // Selected and confirmed: nothing.
    f->confirmed = true;
    tap(view->moveArea());
    EXPECT_EQ(received(), QStringList{});
    // A drag of an unselected field selects at the press and at every report.
    FieldService::instance().selectedToSignKey.clear();
    drag(view->moveArea(), {20, 20}, {{10, 0}, {10, 0}, {10, 0}});
    EXPECT_EQ(received().size(), 4);
    EXPECT_FALSE(f->pressed);
    delete view;
}

// Resizes through the handles with Qt Test input: the view follows the field's new rectangle.
TEST_F(FieldPageTest, HandlesResizeTheFieldAndTheViewFollows) {
    struct Case {
        const char* name;
        FieldHandle handle;
        bool keep;
        double zoom;
        QPointF step;
        FieldRect expected;  // x, y, w, h of the painted rectangle after the drag
    };
    const Case cases[] = {
        {"right", FieldHandle::right, false, 1, {10, 0}, {60, 60, 170, 60}},
        {"diagonal", FieldHandle::diagonal, false, 1, {10, 0}, {60, 60, 180, 60}},
        {"diagonal-keep", FieldHandle::diagonal, true, 1, {10, 0}, {60, 60, 170, 63.75}},
        {"left-at-zoom-2", FieldHandle::left, false, 2, {-10, 0}, {50, 60, 170, 60}},
        {"top-below-minimum", FieldHandle::top, false, 2, {0, 10}, {60, 60, 160, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = field(FieldState::added, 160, 60, true, FieldMandatory::empty, c.zoom);
        f->fieldSettings.scale = c.keep;
        select(f);
        FieldPage* view = show(f);
        const QRect before = view->geometry();
        ManipulatingDraw* h = view->handle(c.handle);
        ASSERT_TRUE(h->isVisibleTo(view));
        // Past the drag distance first, then the step: the first report carries both.
        const QPointF start(h->width() / 2.0, h->height() / 2.0);
        send(h, QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(h, QEvent::MouseMove, start + c.step, Qt::LeftButton);
        send(h, QEvent::MouseButtonRelease, start + c.step, Qt::NoButton);
        const PdfFieldPosition& p = f->fieldAppearance().position;
        EXPECT_NEAR(p.paintX, c.expected.x, 0.01);
        EXPECT_NEAR(p.paintY, c.expected.y, 0.01);
        EXPECT_NEAR(p.paintW, c.expected.w, 0.01);
        EXPECT_NEAR(p.paintH, c.expected.h, 0.01);
        EXPECT_EQ(view->geometry(), QRectF(c.expected.x, c.expected.y, c.expected.w, c.expected.h)
                                        .toRect()
                                        .marginsAdded(FieldPage::kOutset))
            << "before " << before.width();
        delete view;
    }
}

// A move needs the document's viewer; it moves the field and only its own view, and stops at the page edge.
TEST_F(FieldPageTest, MoveFollowsThePointerWithinThePage) {
    auto viewer = std::make_shared<test::FakePdfViewerController>();
    viewer->load();
    auto document = std::make_shared<VelmoraDocument>();
    document->key = "doc-1";
    document->vistraHandle = std::make_unique<VistraHandle>("doc-1", viewer);
    StackService::instance().documents = {document};

    auto f = field(FieldState::added, 160, 60);
    auto other = field(FieldState::added, 100, 40);
    select(f);
    FieldPage* view = show(f);
    FieldPage* neighbour = show(other);
    const QRect neighbourAt = neighbour->geometry();
    const quint64 made = FieldPage::madeCount();

    drag(view->moveArea(), {30, 30}, {{20, 0}, {0, 15}, {-100, -100}});
    const PdfFieldPosition& p = f->fieldAppearance().position;
    // Right 20, down 15; the last step would cross the top and left edges and is refused on both.
    EXPECT_NEAR(p.paintX, 80, 0.01);
    EXPECT_NEAR(p.paintY, 75, 0.01);
    EXPECT_EQ(view->geometry().topLeft(),
              QPoint(80, 75) - QPoint(FieldPage::kOutset.left(), FieldPage::kOutset.top()));
    EXPECT_EQ(neighbour->geometry(), neighbourAt);
    EXPECT_EQ(FieldPage::madeCount(), made);
    EXPECT_FALSE(f->pressed);

    // Without a viewer nothing moves.
    StackService::instance().documents.clear();
    drag(view->moveArea(), {30, 30}, {{20, 0}});
    EXPECT_NEAR(p.paintX, 80, 0.01);
    delete view;
    delete neighbour;
}

// The preset button cycles the ring over the presets the signer has.
TEST_F(FieldPageTest, PresetButtonCyclesThePresets) {
    auto usePresets = [](const QStringList& keys) {
        SignerBean& bean = SignerBean::instance();
        bean.signatureSettings.clear();
        for (const QString& key : keys) {
            auto preset = std::make_shared<SignatureSettings>();
            preset->key = key;
            bean.signatureSettings << preset;
        }
        bean.defaultPresetKey = "def-a";
    };
    struct Case {
        QStringList keys;
        QString start;
        QStringList expected;
    };
    const Case cases[] = {
        {{"def-a", "def-b", "def-c", "def-d", "def-e"},
         "def-a",
         {"def-b", "def-c", "def-d", "def-e", "def-a"}},
        {{"def-a", "def-b"}, "def-a", {"def-b", "def-a", "def-b"}},
        {{"def-a"}, "unknown", {"def-a", "def-a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.join(",").toStdString());
        usePresets(c.keys);
        auto f = field(FieldState::todo, 160, 60);
        f->confirmed = true;
        f->fieldSettings.key = c.start;
        FieldPage* view = show(f);
        QStringList seen;
        for (int i = 0; i < c.expected.size(); ++i) {
            tap(view->presetButton());
            seen << f->fieldSettings.key;
        }
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(received(), QStringList{});
        delete view;
    }
}

}  // namespace
