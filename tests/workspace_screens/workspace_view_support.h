// Shared set-up of the workspace control tests: the document services of the standalone interface with
// viewers that read the real pages, the events the controls send to the workspace, a host widget that
// stands for the viewer's overlay layer, pointer drags in the host's frame, and screenshots.
#pragma once

#include <QPointer>
#include <QTest>
#include <QWidget>

#include "core/brand/app_fonts.h"
#include "standalone/events/dash_events.h"
#include "support/documents_test_support.h"
#include "workspace_screens/page/omni_body.h"

namespace velmora::test {

// A workspace controller that records the events the views send and emits the states a test gives it.
class RecordingOmniBloc : public standalone::OmniStates {
public:
    RecordingOmniBloc()
        : OmniStates(std::make_shared<standalone::omni::LanguageState>(), QStringLiteral("test.omni")) {
        using namespace standalone;
        record<OnDragEvent, OnUploadEvent, OnInitEvent, OnDocSelectEvent, OnDeleteDocumentEvent,
               OnDeleteDocumentsEvent, OnFieldRemoveAllEvent, OnFieldSelectEvent, OnSignedSelectEvent,
               OnUserDetailsEvent, AuthenticationEvent, OnFieldAddEvent, OnGotoFolderEvent,
               OnSaveDocumentsEvent, OnUndoDocumentsEvent, OnZoomInDocumentEvent, OnZoomOutDocumentEvent,
               OmniChangeEvent, OnChangeLanguages, OnOmniSettingsEvent, OnToPageSupport,
               OnPreferencesLoadingEvent>();
    }
    template <class S>
    void push() {
        auto state = std::make_shared<S>();
        state->update();
        emitState(state);
    }
    template <class E>
    QList<std::shared_ptr<const E>> received() const {
        QList<std::shared_ptr<const E>> found;
        for (const auto& event : events)
            if (auto typed = std::dynamic_pointer_cast<const E>(event)) found << typed;
        return found;
    }
    QStringList names() const {
        QStringList list;
        for (const auto& event : events) list << standalone::dashEventName(typeid(*event));
        return list;
    }
    QList<std::shared_ptr<const standalone::DashEvent>> events;

private:
    template <class... E>
    void record() {
        (on<E>([this](std::shared_ptr<const E> event) -> QCoro::Task<> {
             events << event;
             co_return;
         }),
         ...);
    }
};

class WorkspaceViewTest : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        ASSERT_TRUE(runTask(LocaleService::instance().change(LanguageTypes::english)));
        ASSERT_TRUE(AppFonts::load());  // the icon fonts of the controls' glyphs
        WorkspaceSeams::setWorkspaceEvents(
            [this](std::shared_ptr<const DashEvent> event) { events << event; });
        host.resize(1280, 1300);
        host.setObjectName(QStringLiteral("host"));
        host.setStyleSheet(QStringLiteral("#host { background: #f4f4f4; }"));
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    // Every document service back to its start, the event sink and the viewers installed again.
    void resetAll() {
        resetDocumentServices();
        PdfViewerFactory::install(viewers);
        runTask(DocumentsStack::instance().reset());
        WorkspaceSeams::setWorkspaceEvents(
            [this](std::shared_ptr<const DashEvent> event) { events << event; });
    }
    void TearDown() override {
        WorkspaceSeams::setWorkspaceEvents(nullptr);
        DocumentsTest::TearDown();
    }

    // The names of the events sent so far, in order.
    QStringList eventNames() const {
        QStringList names;
        for (const auto& event : events) names << dashEventName(typeid(*event));
        return names;
    }
    template <typename E>
    std::shared_ptr<const E> last() const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (auto match = std::dynamic_pointer_cast<const E>(*it)) return match;
        return nullptr;
    }

    // Presses `target` at the host point `from`, moves through `path` (host points) and releases at the
    // last one. Points are mapped into the target's frame at each step, since the target moves.
    void drag(QPointer<QWidget> target, QPoint from, const QList<QPoint>& path) {
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&host, from));
        QPoint at = from;
        for (const QPoint& point : path) {
            if (!target) break;
            QTest::mouseMove(target, target->mapFrom(&host, point));
            at = point;
            QCoreApplication::processEvents();
        }
        if (target) QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&host, at));
        QCoreApplication::processEvents();
    }

    void shoot(QWidget* widget, const QString& test, const QString& name) {
        QCoreApplication::processEvents();
        widget->grab().save(testOutputDir(test) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    QWidget host;
    QList<std::shared_ptr<const DashEvent>> events;
};

}  // namespace velmora::test
