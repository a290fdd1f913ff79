// The login page's guided tour: three steps over the user id field, the password field and the settings
// button, each with a card that explains it. It starts by itself once per run (after the login form's
// first frame, unless the user switched the tours off) and on demand from the form's tour button.
#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace velmora {
class GuidedTour;
}

namespace velmora::standalone {

// The tour has started by itself in this run / the tour is on screen.
inline bool loginTourStarted = false;
inline bool loginTourShowing = false;

// The step keys, in order.
class AuthStoryboard {
public:
    static AuthStoryboard& instance();
    static inline QStringList focusKeys;

private:
    AuthStoryboard();
};

class AuthOnboarding {
public:
    // One target per step key (user id field, password field, settings button); the form fills them.
    static QList<QPointer<QWidget>>& focusNodes();
    // The tour overlay of the login page shown now (none when no login page has one).
    static inline QPointer<GuidedTour> onboardingKey;

    // Shows the tour from its first step over the login page that holds `form`.
    static void showTour(QWidget* form);
    // After the form's first frame: starts the tour by itself 350 ms later, once per run.
    static void checkAutoStart(QWidget* form);
    // The card of a step (public for the tests of its layout).
    static QWidget* buildCard(int step, QWidget* context);
    struct CardLayout {
        int height;
        double textSize;
    };
    static CardLayout cardLayout(const QString& text);

    static void resetForTests();
};

// Lets the login form's tour button and its first frame start the tour.
void installLoginTour();

}  // namespace velmora::standalone
