// Shared set-up of the workspace control tests: the document services of the standalone interface with
// viewers that read the real pages, the events the controls send to the workspace, a host widget that
// stands for the viewer's overlay layer, pointer drags in the host's frame, and screenshots.
#pragma once

#include <QPointer>
#include <QTest>
#include <QWidget>

#include "documents/documents_test_support.h"
#include "events/dash_events.h"
#include "helpers/theme/app_fonts.h"

namespace velmora::test {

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
