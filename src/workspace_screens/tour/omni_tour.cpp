// The workspace's guided tour.
#include "workspace_screens/tour/omni_tour.h"

#include <QPointer>
#include <QTimer>
#include <memory>
#include <utility>

#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/brand/abstract_color.h"
#include "core/localization/locale_service.h"
#include "core/localization/result_markup.h"
#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "model/signer/standalone/signer.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/events/dash_events.h"
#include "standalone/login/auth_bloc.h"
#include "viewkit/widgets/bloc_provider.h"
#include "workspace_model/state/omni_onboarding.h"

namespace velmora::standalone {

namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("LoginWaiting   "));
    return l;
}

constexpr int kStartDelayMs = 350;
constexpr int kStepTransitionMs = 350;

int indexOf(const char* key) {
    return OmniStoryboard::getIndex(QString::fromLatin1(key));
}

GuidedTourOptions tourOptions(OmniTour* tour) {
    GuidedTourOptions options;
    options.stepCount = int(OmniStoryboard::instance().focusKeys.size());
    // A registered node, else the first shown widget of the page named for the step. The pulse asks
    // for the target many times a second, and a page may hold thousands of widgets (a control over
    // each signature of a document): the named widget found is kept for its step and searched for
    // again only once it is gone, hidden or renamed.
    auto found = std::make_shared<std::pair<int, QPointer<QWidget>>>(-1, nullptr);
    options.target = [tour, found](int step) -> QWidget* {
        auto* node = qobject_cast<QWidget*>(OmniOnboarding::focusNodes().value(step).data());
        if (node && node->isVisible()) return node;
        QWidget* page = tour->parentWidget();
        if (!page) return nullptr;
        const QString name = OmniOnboarding::focusName(OmniStoryboard::getKey(step));
        QWidget* kept = found->first == step ? found->second.data() : nullptr;
        if (kept && kept->isVisible() && kept->objectName() == name && page->isAncestorOf(kept)) return kept;
        *found = {step, nullptr};
        for (QWidget* named : page->findChildren<QWidget*>(name))
            if (named->isVisible()) {
                found->second = named;
                return named;
            }
        return nullptr;
    };
    options.dimColor = QColor(0x81, 0x82, 0x83, 128);
    options.highlightRadius = 8;
    options.pulse = true;
    options.frameRadius = 12;
    options.transitionMs = kStepTransitionMs;
    // Called only once the tour exists (it owns them).
    options.buildCard = [tour](int step) { return tour->buildStepCard(step); };
    options.onPress = [tour](int, const GuidedTourPress& press) { tour->handlePress(press); };
    return options;
}

}  // namespace

OmniTour::OmniTour(QWidget* page) : GuidedTour(tourOptions(this), page) {
    setObjectName(QStringLiteral("OmniTour"));
    VLOG_FINE(logger(), QStringLiteral("InitState"));
    OmniOnboarding::onboardingKey = this;
    OmniOnboarding::stepKey = [](int index) { return OmniStoryboard::getKey(index); };
    OmniOnboarding::stepIndexOf = [](const QString& key) { return OmniStoryboard::getIndex(key); };
    OmniOnboarding::startTour = [](int step) {
        if (OmniTour* tour = current()) tour->startAt(step);
    };
    // The automatic-start check after each frame of the page.
    page->installEventFilter(this);
    connect(this, &GuidedTour::finished, this, [] { OmniOnboarding::active = false; });
    // The overlay's own step follows skipped targets; the shown step is the tour's step.
    connect(this, &GuidedTour::stepShown, this, [](int step) { OmniOnboarding::stepIndex = step; });
    _autoStart = Clock::instance().createTimer();
    _autoStart->onTimeout = [this] {
        _autoStart->stop();
        startAt(_autoStartStep);
    };
}

OmniTour::~OmniTour() {
    _autoStart->stop();
}

bool OmniTour::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Paint) checkAutoStart();
    return GuidedTour::eventFilter(watched, event);
}

OmniTour* OmniTour::current() {
    return qobject_cast<OmniTour*>(OmniOnboarding::onboardingKey.data());
}

double OmniTour::textSize(const QString& text) {
    return parseResultMarkup(text).size() > 3 || text.size() > 140 ? 20 : 25;
}

void OmniTour::startAt(int step) {
    OmniOnboarding::active = true;
    OmniOnboarding::stepIndex = step;
    showFrom(step);
}

void OmniTour::startFromHeader(bool documentsOpen) {
    if (OmniTour* tour = current()) tour->startAt(documentsOpen ? indexOf("onboard.omni.top.upload") : 0);
}

void OmniTour::startFromPresetList() {
    if (OmniTour* tour = current()) tour->startAt(indexOf("onboard.omni.preferences.list"));
}

void OmniTour::startFromPresetEditing() {
    if (OmniTour* tour = current()) tour->startAt(indexOf("onboard.omni.preferences.layout"));
}

void OmniTour::hideTour() {
    if (OmniTour* tour = current()) {
        tour->_autoStart->stop();
        tour->close();
    }
    OmniOnboarding::active = false;
}

void OmniTour::checkAutoStart() {
    if (!Signer::instance().autoTutorial || OmniOnboarding::active) return;
    if (DocumentsStack::instance().isEmpty()) {
        if (OmniOnboarding::autoShownNoDoc) return;
        OmniOnboarding::autoShownNoDoc = true;
        _autoStartStep = 0;
    } else {
        if (OmniOnboarding::autoShownYesDoc) return;
        OmniOnboarding::autoShownYesDoc = true;
        _autoStartStep = indexOf("onboard.omni.intro.yesdoc");
    }
    // The flag is set before the pause, so the frames in between do not start it twice.
    _autoStart->start(kStartDelayMs, false);
}

void OmniTour::end() {
    OmniOnboarding::active = false;
    WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesClosingEvent>());
    close();
}

void OmniTour::handlePress(const GuidedTourPress& press) {
    if (press.area == GuidedTourArea::highlight) return;
    const QString key = OmniStoryboard::getKey(OmniOnboarding::stepIndex);
    // The close icon, or any press on the last step of the preset editor, ends the tour.
    if (press.role == QLatin1String("close") || key == QLatin1String("onboard.omni.preferences.restore")) {
        end();
        return;
    }
    // The arrow goes on by itself (one press, one step).
    if (press.role == QLatin1String("next")) return;
    if (AppEngine::instance().brandIsRondel() && key == QLatin1String("onboard.omni.top.gotofolder")) {
        forward();
        return;
    }
    if (press.role == QLatin1String("toggle") || press.role == QLatin1String("link")) return;
    forward();
}

void OmniTour::forward() {
    if (!isShowing()) return;
    const QString key = OmniStoryboard::getKey(OmniOnboarding::stepIndex);
    if (AppEngine::instance().brandIsRondel() && key == QLatin1String("onboard.omni.top.gotofolder")) {
        // This edition's toolbar has no undo and save: on to the complete button, with the tour no longer
        // marked as running.
        close();
        OmniOnboarding::active = false;
        OmniOnboarding::stepIndex = indexOf("onboard.omni.top.complete");
        showFrom(OmniOnboarding::stepIndex);
        return;
    }
    next();
    OmniOnboarding::stepIndex += 1;
    if (OmniOnboarding::stepIndex >= int(OmniStoryboard::instance().focusKeys.size())) {
        close();
        return;
    }
    const QString reached = OmniStoryboard::getKey(OmniOnboarding::stepIndex);
    if (reached == QLatin1String("onboard.omni.header.preferences")) {
        WorkspaceSeams::sendToWorkspace(std::make_shared<OnRefreshEvent>());
    } else if (reached == QLatin1String("onboard.omni.preferences.list")) {
        WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesLoadingEvent>());
    } else if (reached == QLatin1String("onboard.omni.preferences.edit")) {
        WorkspaceSeams::sendToWorkspace(
            std::make_shared<OnPreferencesSelectingEvent>(QStringLiteral("def-c")));
    } else if (reached == QLatin1String("onboard.omni.preferences.layout")) {
        WorkspaceSeams::sendToWorkspace(std::make_shared<DoPreferencesSelectedEvent>());
    }
}

QWidget* OmniTour::buildStepCard(int step) {
    const QString text = LocaleService::translate(OmniStoryboard::getKey(step));
    const bool hidden = Signer::instance().hideTutorial == QLatin1String("1");
    QPointer<OmniTour> self = this;
    GuidedTourCardContent content;
    content.text = text;
    content.size = QSize(600, 200);
    content.textArea = QSize(570, 120);
    content.textPixelSize = textSize(text);
    content.toggleOn = hidden;
    content.toggleColor = QColor::fromRgba(hidden ? palette::kBlue : palette::kGreen);
    content.toggleLabel = LocaleService::translate(hidden ? QStringLiteral("onboard.omni.checkoff")
                                                          : QStringLiteral("onboard.omni.checkon"));
    content.toggleTooltip = LocaleService::translate(QStringLiteral("onboard.omni.check.tooltip"));
    content.onLink = [self](const QString& address) {
        if (!self) return;
        if (auto bloc = lookupBloc<AuthBloc>(self)) bloc->add<OnOpenBrowserPage>(address);
    };
    content.onToggle = [self] {
        Signer& signer = Signer::instance();
        signer.hideTutorial =
            signer.hideTutorial == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
        WorkspaceSeams::sendToWorkspace(std::make_shared<OnChangeTutorial>());
        // The card shows the new choice at once (unless the press also ended the tour).
        QTimer::singleShot(0, self, [self] {
            if (self && self->isShowing() && self->step() >= 0) self->showFrom(self->step());
        });
    };
    content.onNext = [self] {
        if (self) self->forward();
    };
    return guidedTourCard(content);
}

}  // namespace velmora::standalone
