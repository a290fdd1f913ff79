// The login page's guided tour.
#include "standalone_screens/login/auth_onboarding.h"

#include <QTimer>

#include "core/brand/abstract_color.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "model/signer/standalone/signer.h"
#include "standalone/login/auth_bloc.h"
#include "standalone_screens/login/auth_page.h"
#include "standalone_screens/login/login_hooks.h"
#include "viewkit/tour/guided_tour.h"
#include "viewkit/widgets/bloc_provider.h"

namespace velmora::standalone {

namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("LoginWaiting   "));
    return l;
}

constexpr int kStartDelayMs = 350;
constexpr int kStepTransitionMs = 500;

// The page the tour covers: the login page holding the form, else the form's window.
QWidget* hostOf(QWidget* form) {
    // The search starts at the widget itself and climbs its parents, so any widget inside the page
    // finds it. A null form gives null, which showTour takes as nothing to do.
    for (QWidget* w = form; w; w = w->parentWidget())
        if (qobject_cast<AuthPage*>(w)) return w;
    return form ? form->window() : nullptr;
}

// A pause on the program's clock owned by `owner`: it ends with it.
class DelayedStart : public QObject {
public:
    // Being a child of the owner, the pause is destroyed with it and the action then does not run.
    // After firing it removes itself with deleteLater, since deleting at once would destroy the
    // callback while it is still running.
    DelayedStart(QWidget* owner, std::function<void()> action) : QObject(owner) {
        _timer = Clock::instance().createTimer();
        _timer->onTimeout = [this, action = std::move(action)] {
            action();
            deleteLater();
        };
        _timer->start(kStartDelayMs, false);
    }
    ~DelayedStart() override { _timer->stop(); }

private:
    std::unique_ptr<ClockTimer> _timer;
};

// Gives back the existing overlay when it already lies on this host, otherwise makes one and
// records it in onboardingKey. That pointer clears itself when the overlay is destroyed, so a new
// login page gets a new overlay.
GuidedTour* tourOver(QWidget* host) {
    if (AuthOnboarding::onboardingKey && AuthOnboarding::onboardingKey->parentWidget() == host)
        return AuthOnboarding::onboardingKey;
    QPointer<QWidget> context = host;
    GuidedTourOptions options;
    options.stepCount = int(AuthStoryboard::focusKeys.size());
    // value() yields null for a step outside the list, and the QPointer yields null for a control
    // that has been destroyed.
    options.target = [](int step) -> QWidget* { return AuthOnboarding::focusNodes().value(step); };
    options.buildCard = [context](int step) { return AuthOnboarding::buildCard(step, context); };
    // A press on the card or on the dimmed page goes on, unless it is on a control of the card (the
    // toggle and links act by themselves, the arrow and the close icon too).
    options.onPress = [](int, const GuidedTourPress& press) {
        // Presses on the highlighted control, and those on a card control that has a role, do not
        // advance the tour here.
        if (press.area == GuidedTourArea::highlight || !press.role.isEmpty()) return;
        if (auto tour = AuthOnboarding::onboardingKey) tour->next();
    };
    // The alpha is 0.9 * 255 = 229.5, rounded to 230.
    options.dimColor = QColor(0x81, 0x82, 0x83, qRound(0.9 * 255));
    // The white marker around the highlighted control pulses, as in the workspace's tour.
    options.pulse = true;
    options.transitionMs = kStepTransitionMs;
    auto* tour = new GuidedTour(std::move(options), host);
    tour->setObjectName(QStringLiteral("LoginTour"));
    // Only the showing flag is cleared; loginTourStarted stays set, so a finished tour does not
    // start by itself again.
    QObject::connect(tour, &GuidedTour::finished, tour, [] { loginTourShowing = false; });
    AuthOnboarding::onboardingKey = tour;
    return tour;
}

}  // namespace

AuthStoryboard& AuthStoryboard::instance() {
    static AuthStoryboard storyboard;
    return storyboard;
}

// This constructor is what fills the static focusKeys, so instance() must run before the list is
// read. Its length sets both the step count and the number of focus nodes.
AuthStoryboard::AuthStoryboard() {
    focusKeys << QStringLiteral("onboard.login.userid") << QStringLiteral("onboard.login.password")
              << QStringLiteral("onboard.login.settings");
}

// Returned by reference because the login hooks write their targets into it. The size is fixed at
// the first call, which is why the storyboard is made first: otherwise the list would stay empty.
QList<QPointer<QWidget>>& AuthOnboarding::focusNodes() {
    static QList<QPointer<QWidget>> nodes = [] {
        AuthStoryboard::instance();
        QList<QPointer<QWidget>> made;
        for (qsizetype i = 0; i < AuthStoryboard::focusKeys.size(); ++i) made.append(nullptr);
        return made;
    }();
    return nodes;
}

// Picks height and text size from the translated text. "a||b||c||d" has four parts and gets 250
// and 20; with fewer parts the height is 200, and the size is 25 up to 130 characters, separators
// included, or 22 from 131 on.
AuthOnboarding::CardLayout AuthOnboarding::cardLayout(const QString& text) {
    if (text.split(QStringLiteral("||")).size() >= 4) return {250, 20};
    return {200, text.size() <= 130 ? 25.0 : 22.0};
}

QWidget* AuthOnboarding::buildCard(int step, QWidget* context) {
    const QString text = LocaleService::translate(AuthStoryboard::focusKeys.value(step));
    const CardLayout layout = cardLayout(text);
    // Only "1" counts as hidden; any other stored value means the tutorial is shown.
    const bool hidden = Signer::instance().hideTutorial == QLatin1String("1");
    QPointer<QWidget> from = context;
    GuidedTourCardContent content;
    content.text = text;
    content.size = QSize(600, layout.height);
    // The 70 taken off leaves a text height of 180 on a 250 card and 130 on a 200 card.
    content.textArea = QSize(570, layout.height - 70);
    content.textPixelSize = layout.textSize;
    content.toggleOn = hidden;
    content.toggleColor = QColor::fromRgba(hidden ? palette::kBlue : palette::kGreen);
    content.toggleLabel = LocaleService::translate(hidden ? QStringLiteral("onboard.login.checkoff")
                                                          : QStringLiteral("onboard.login.checkon"));
    content.toggleTooltip = LocaleService::translate(QStringLiteral("onboard.login.check.tooltip"));
    content.onLink = [from](const QString& address) {
        if (!from) return;
        if (auto bloc = lookupBloc<AuthBloc>(from)) bloc->add<OnOpenBrowserPage>(address);
    };
    content.onToggle = [from] {
        Signer& signer = Signer::instance();
        // The signer is changed before the event is sent, so the choice is already in place when
        // the controller handles it. If the page is gone the choice still changes and only the
        // event is skipped.
        signer.hideTutorial =
            signer.hideTutorial == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
        if (from)
            if (auto bloc = lookupBloc<AuthBloc>(from)) bloc->add<OnChangeTutorial>();
        // The card shows the new choice at once.
        if (auto tour = AuthOnboarding::onboardingKey; tour && tour->step() >= 0)
            QTimer::singleShot(0, tour, [tour] {
                // The redraw waits for the event loop, so the card is not replaced inside its own
                // toggle handler. The tour may have closed meanwhile, hence the second check.
                if (tour && tour->step() >= 0) tour->showFrom(tour->step());
            });
    };
    content.onNext = [] {
        if (auto tour = AuthOnboarding::onboardingKey) tour->next();
    };
    content.onClose = [] {
        if (auto tour = AuthOnboarding::onboardingKey) tour->close();
    };
    return guidedTourCard(content);
}

void AuthOnboarding::showTour(QWidget* form) {
    QWidget* host = hostOf(form);
    if (!host) return;
    GuidedTour* tour = tourOver(host);
    // Set before showFrom, so a finish signalled during that call still leaves the flag false.
    loginTourShowing = true;
    tour->showFrom(0);
}

void AuthOnboarding::checkAutoStart(QWidget* form) {
    VLOG_FINE(logger(), QStringLiteral("WidgetsBinding"));
    if (!Signer::instance().autoTutorial || loginTourStarted || loginTourShowing) return;
    // Set before the delay, so a second first frame within those 350 ms does not schedule another
    // start. A run with autoTutorial off returns earlier and leaves the flag unset.
    loginTourStarted = true;
    QPointer<QWidget> target = form;
    new DelayedStart(form, [target] {
        if (!target) return;
        showTour(target);
    });
}

void AuthOnboarding::resetForTests() {
    loginTourStarted = false;
    loginTourShowing = false;
    // Closed while the pointer is still held; clearing it afterwards makes the next showTour build
    // a new overlay.
    if (onboardingKey) onboardingKey->close();
    onboardingKey = nullptr;
}

void installLoginTour() {
    AuthStoryboard::instance();
    LoginHooks::startTour = [](const QList<QWidget*>& targets) {
        // Bounded by both lists: extra targets are ignored, and with only two targets the third
        // node keeps its earlier value.
        for (int i = 0; i < targets.size() && i < AuthOnboarding::focusNodes().size(); ++i)
            AuthOnboarding::focusNodes()[i] = targets[i];
        if (!targets.isEmpty()) AuthOnboarding::showTour(targets.first());
    };
    // Stores the targets at once although the tour starts later, since the overlay asks for them
    // only when a step is shown.
    LoginHooks::firstFrame = [](const QList<QWidget*>& targets) {
        VLOG_FINE(logger(), QStringLiteral("InitState"));
        for (int i = 0; i < targets.size() && i < AuthOnboarding::focusNodes().size(); ++i)
            AuthOnboarding::focusNodes()[i] = targets[i];
        if (!targets.isEmpty()) AuthOnboarding::checkAutoStart(targets.first());
    };
}

}  // namespace velmora::standalone
