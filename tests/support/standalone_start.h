// The clean start of a test of the standalone program against the simulator, a stand-in for the host's
// file manager, and the waits for a settled workspace and for the end of a signing run.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include "clients/signing_service/standalone/tarvos_repository.h"
#include "core/app/app_engine.h"
#include "core/logging/logger.h"
#include "core/logging/logger_manager.h"
#include "core/platform/host_channel.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/signer/standalone/signer_settings.h"
#include "model/store/shared/store_service.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/confirmation/omni_authentication.h"
#include "workspace_screens/fields/signing_field.h"
#include "workspace_screens/page/omni_page.h"

namespace velmora::test {

// The host's file manager: records the folders it is asked to open and answers nothing.
class RecordingFinder : public HostChannel {
public:
    RecordingFinder() : HostChannel("finder") {}
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant argument) override {
        if (method == QLatin1String("openFinder")) opened << argument.toString();
        co_return QVariant();
    }
    QStringList opened;
};

// Starts the standalone program after the services were reset (test::ServicesTest::SetUp()) and the
// program pointed at the simulator: the engine starts and reads the platform's discovery, the platform
// information and the style are set up. `tours`: the guided tours start by themselves (a first start);
// otherwise the user has hidden them, so that no tour starts over a screen and takes the pointer.
inline void startStandaloneProgram(bool tours) {
    using namespace velmora::standalone;
    runTask(AppEngine::instance().init());
    runTask(TarvosRepository().discovery());
    const QString hidden = tours ? QStringLiteral("0") : QStringLiteral("1");
    shared::StoreService::instance().keyValueStore()->setString(QStringLiteral("hide.tutorial"), hidden);
    Signer::instance().hideTutorial = hidden;
    Signer::instance().autoTutorial = tours;
    PlatformInformation::init();
    AppStyle::init();
}

// Waits until the workspace's controller has finished opening, selecting and rendering: no new state
// within `quietMs` and no poll running.
inline void waitWorkspaceSettled(standalone::OmniPage& page, int quietMs) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const quint64 before = page.bloc()->stateSequence();
            QTest::qWait(quietMs);
            return page.bloc()->stateSequence() == before && !page.bloc()->uploadingPolling() &&
                   !page.bloc()->selectingPolling();
        },
        30000));
}

// The control the viewer of `page` draws for `field` now, once it draws one; null after 10 s.
inline standalone::SigningField* fieldControl(const standalone::OmniPage& page,
                                              const standalone::PdfFieldHandle& field) {
    standalone::SigningField* found = nullptr;
    const bool drawn = QTest::qWaitFor(
        [&] {
            for (standalone::SigningField* made : page.findChildren<standalone::SigningField*>())
                if (made->isVisible() && made->key() == field.controlKey && made->layer(8)) found = made;
            return found != nullptr;
        },
        10000);
    return drawn ? found : nullptr;
}

// Waits until the signing run on `page` has signed every document (a save waits) and the confirmation
// panel has gone or shows its result.
inline void waitRunEnded(standalone::OmniPage& page) {
    using namespace velmora::standalone;
    ASSERT_TRUE(QTest::qWaitFor([] { return shared::StoreService::instance().pendingSave; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const AuthPanelStage stage = page.authentication()->shownStage();
            return stage == AuthPanelStage::none || stage == AuthPanelStage::completed;
        },
        30000));
}

}  // namespace velmora::test
