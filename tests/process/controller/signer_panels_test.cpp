// The signing controller's panel handlers: at most one panel open, the states each emits in order with
// its trace, the palette collapse and the command refresh.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"

using namespace velmora;
using namespace velmora::process;

namespace {

// Sends panel events to a SignerBloc and compares three results: the states emitted, the shared
// signing state's four panel values and the log. The values live in a singleton, so what one event
// leaves open is what the next one finds. The lines are kept as fully formatted log lines and are
// therefore searched by part, not compared whole.
class SignerPanelsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        clock.install();
        bloc = SignerBloc::create();
        QObject::connect(bloc.get(), &BlocBase::stateChanged, [this] { emitted << bloc->state()->name(); });
    }
    void TearDown() override {
        bloc->close();
        ServicesTest::TearDown();
    }
    // The queue is drained before returning, so the states of a handler that does not wait on a
    // timer are complete when the caller compares them.
    template <class E, class... Args>
    void send(Args&&... args) {
        bloc->add<E>(std::forward<Args>(args)...);
        QCoreApplication::processEvents();
    }
    // A part of the line is enough, which lets an expected text stop at "|MILLS:" and leave the
    // measured time open.
    bool logged(const QString& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    }
    // The board's four panels as "info thumbnails signed signing", 0 hidden, 1 loading, 2 loaded.
    static QString panels() {
        const GlobalSigningState& b = GlobalSigningState::instance();
        // Each status is a single digit, so the position tells the panel: "0200" means the
        // thumbnails are loaded and the other three hidden.
        return QString("%1%2%3%4")
            .arg(int(b.infoStatus))
            .arg(int(b.thumbnailsStatus))
            .arg(int(b.fieldSignedStatus))
            .arg(int(b.fieldSigningStatus));
    }

    test::FakeClock clock;
    std::shared_ptr<SignerBloc> bloc;
    QStringList emitted;
    QStringList lines;
};

}  // namespace

// The steps form one sequence and their order matters: thumbnails are opened while the info card
// is still open, so "0200" proves that the card was closed by the handler. The last two hide
// events arrive with nothing open and still emit their state and trace.
TEST_F(SignerPanelsTest, ShowingOnePanelHidesTheOthersAndEveryHideHidesAll) {
    struct Step {
        std::function<void()> send;
        QStringList states;
        QString panels;
        QString trace;
    };
    // A show event passes through loading and loaded within one call, and its trace names both
    // values one after the other without a separator. A hide event has one state and one value.
    const Step steps[] = {
        {[this] { send<OnShowingInfoEvent>(); },
         {"InfoShowingState", "InfoLoadedState"},
         "2000",
         "BLC.SGN.MODAL.INFO.SHOW: ModalStateType.loadingModalStateType.loaded|MILLS:"},
        // Twice: the card stays open and two more states arrive.
        {[this] { send<OnShowingInfoEvent>(); },
         {"InfoShowingState", "InfoLoadedState"},
         "2000",
         "BLC.SGN.MODAL.INFO.SHOW: ModalStateType.loadingModalStateType.loaded|MILLS:"},
        {[this] { send<OnShowingThumbnailsEvent>(); },
         {"ThumbnailsShowingState", "ThumbnailsLoadedState"},
         "0200",
         "BLC.SGN.MODAL.THUMB.SHOW: ModalStateType.loadingModalStateType.loaded|MILLS:"},
        {[this] { send<DoHideThumbnailsEvent>(); },
         {"ThumbnailsHiddenState"},
         "0000",
         "BLC.SGN.MODAL.THUMB.HIDE: ModalStateType.hidden|MILLS:"},
        {[this] { send<OnShowingFieldSignedEvent>(); },
         {"FieldSignedStateShowingState", "FieldSignedStateLoadedState"},
         "0020",
         "BLC.SGN.MODAL.SIGNED.SHOW: ModalStateType.loadingModalStateType.loaded|MILLS:"},
        {[this] { send<OnShowingFieldSigningEvent>(); },
         {"FieldSigningStateShowingState", "FieldSigningStateLoadedState"},
         "0002",
         "BLC.SGN.MODAL.SIGNING.SHOW: ModalStateType.loadingModalStateType.loaded|MILLS:"},
        // A hide event of another panel still hides all four.
        {[this] { send<DoHideInfoEvent>(); },
         {"InfoHiddenState"},
         "0000",
         "BLC.SGN.MODAL.INFO.HIDE: ModalStateType.hidden|MILLS:"},
        {[this] { send<DoHideFieldSignedEvent>(); },
         {"FieldSignedStateHiddenState"},
         "0000",
         "BLC.SGN.MODAL.SIGNED.HIDE: ModalStateType.hidden|MILLS:"},
        {[this] { send<DoHideFieldSigningEvent>(); },
         {"FieldSigningStateHiddenState"},
         "0000",
         "BLC.SGN.MODAL.SIGNING.HIDE: ModalStateType.hidden|MILLS:"},
    };
    for (const Step& step : steps) {
        emitted.clear();
        lines.clear();
        // Both lists were emptied just before, so a repeated event, like the second info step,
        // cannot pass on the states or the trace of the first.
        step.send();
        EXPECT_EQ(emitted, step.states) << step.trace.toStdString();
        EXPECT_EQ(panels(), step.panels) << step.trace.toStdString();
        EXPECT_TRUE(logged(step.trace)) << step.trace.toStdString();
    }
}

TEST_F(SignerPanelsTest, CollapseSetsThePaletteAndRefreshRedrawsWithoutTrace) {
    // Goes through both values, so whichever one the palette starts with, at least one pass has to
    // change it.
    for (const bool collapsed : {false, true}) {
        emitted.clear();
        send<OnLeftPanelCollapseEvent>(collapsed);
        EXPECT_EQ(SigningConfVisible::instance().leftCollapsed, collapsed);
        EXPECT_EQ(emitted, QStringList{"ComponetState"});
        EXPECT_TRUE(
            logged(QString("BLC.SGN.LEFTPANEL.COLLAPSE: ") + (collapsed ? "true" : "false") + "|MILLS:"));
    }
    emitted.clear();
    // Cleared so that the empty list at the end speaks for the refresh alone; the collapse events
    // above did write traces.
    lines.clear();
    send<DoRefreshCommand>();
    EXPECT_EQ(emitted, QStringList{"CommandChangedState"});
    // The state object carries the change as well as its name, and this is read from the
    // controller's current state.
    EXPECT_EQ(bloc->state()->commandStatus, CommandStateType::changed);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(SignerPanelsTest, SignedFieldsDrawerOpensOnAllSigners) {
    // A filter left over from an earlier use of the drawer. Opening it through its show event has
    // to drop this signer, whereas the signer filter event stores the one it is given.
    SigningConfCommand::instance().signerSelected = QStringLiteral("SN-1");
    send<OnShowingFieldSignedEvent>();
    EXPECT_EQ(SigningConfCommand::instance().signerSelected, QString());
}
