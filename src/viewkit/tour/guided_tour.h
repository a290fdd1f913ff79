// The guided-tour overlay shared by the login tour and the workspace tour: it covers its parent, dims it
// with a rounded cut-out around the current step's target, and shows the step's card beside the target in
// a coloured frame. Presses on the card, on the dimmed area and on the highlighted area are reported to
// the tour, which decides what they do; `next`, `close` and `showFrom` drive it. A step whose target is
// missing or not shown when its turn comes is skipped. Step changes wait the transition time on the
// program's clock, so a target that a step's own event brings up (a dialog opening) is found.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace velmora {

class ClockTimer;

enum class GuidedTourArea { card, dim, highlight };

// What a press hit: its area and, on the card, the role of the control under the pointer ("toggle",
// "link", "next", "close", or "" for the card itself). `link` is the address of a pressed link.
struct GuidedTourPress {
    GuidedTourArea area = GuidedTourArea::dim;
    QString role;
    QString link;
};

struct GuidedTourOptions {
    int stepCount = 0;
    // The step's target (nullptr or hidden: the step is skipped).
    std::function<QWidget*(int step)> target;
    // The step's card; the tour owns it while the step is shown.
    std::function<QWidget*(int step)> buildCard;
    std::function<void(int step, const GuidedTourPress& press)> onPress;
    QColor dimColor = QColor(0x81, 0x82, 0x83, 128);
    qreal highlightRadius = 8;
    int highlightPadding = 6;
    QColor frameColor = QColor(0x1E, 0x8B, 0x3C);
    qreal frameRadius = 12;
    int transitionMs = 350;
    // The marker around the highlighted area pulses: a ring leaves its edge and fades out, once every
    // `pulsePeriodMs` while a step is shown. Off: the marker stands still.
    bool pulse = false;
    int pulsePeriodMs = 1200;
};

class GuidedTour : public QWidget {
    Q_OBJECT
public:
    GuidedTour(GuidedTourOptions options, QWidget* parent);
    ~GuidedTour() override;

    // Shows the tour from `step` at once (the first shown target from there on).
    void showFrom(int step);
    // Goes to the next shown step after the transition; past the last step the tour closes.
    void next();
    // Hides the tour; `finished` is emitted when it was showing.
    void close();

    bool isShowing() const { return _showing; }
    // The step shown (-1 while none is, also during a transition).
    int step() const { return _step; }
    QWidget* card() const { return _card; }
    // The highlighted area in the overlay's frame (empty while no step is shown).
    QRect highlight() const;

    // Where the marker's pulse stands in its period, 0 (at the edge) to 1 (spread out and gone); -1 while
    // it does not pulse (no step shown, or the tour does not pulse).
    double pulsePhase() const;
    // The farthest the pulse ring reaches beyond the highlighted area, in pixels.
    static constexpr int kPulseSpread = 12;

    // A card's control with a role: presses on it are reported with that role.
    static void setRole(QWidget* control, const QString& role);

Q_SIGNALS:
    void stepShown(int step);
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape presses the card's close control; Return, Enter and Right its next control.
    void keyPressEvent(QKeyEvent* event) override;
    // While the tour shows, Tab and Shift+Tab go round the card's controls.
    bool focusNextPrevChild(bool next) override;

private:
    // Does what a click on the card's control with `role` does.
    void pressControl(const QString& role);
    // Puts the keyboard on the card's next control (on the tour itself when the card has none).
    void takeFocus();
    void resolve(int from);
    void dropCard();
    void placeCard();
    void watchPresses(QWidget* widget);
    GuidedTourPress cardPress(QWidget* pressed, const QPoint& globalPos) const;

    GuidedTourOptions _options;
    bool _showing = false;
    int _step = -1;
    int _pending = -1;
    QPointer<QWidget> _frame;
    QPointer<QWidget> _card;
    // The widget that had the keyboard before the tour showed; it gets it back when the tour closes.
    QPointer<QWidget> _focusBefore;
    std::unique_ptr<ClockTimer> _transition;
    std::unique_ptr<ClockTimer> _pulse;
    qint64 _pulseStart = 0;
    void startPulse();
    void stopPulse();
    const QEvent* _lastPressEvent = nullptr;
    quint64 _lastPress = 0;
    int _lastPressStep = -1;
};

}  // namespace velmora

namespace velmora {

// The card both tours show: the step's text with its "||" markup (links, brand icons and pictures inline)
// centred in its area, and below it a row of three controls: the tutorial toggle with its label, the next
// arrow and the close icon. Links, the toggle and the arrow act as the pointer goes down on them; the
// close icon only carries its role (the tour's press handler decides).
struct GuidedTourCardContent {
    QString text;
    QSize size{600, 200};
    QSize textArea{570, 120};
    double textPixelSize = 25;
    bool toggleOn = false;
    QColor toggleColor;
    QString toggleLabel;
    QString toggleTooltip;
    std::function<void(const QString& address)> onLink;
    std::function<void()> onToggle;
    std::function<void()> onNext;
    std::function<void()> onClose;  // none: the close icon only reports its role
};

QWidget* guidedTourCard(const GuidedTourCardContent& content);

}  // namespace velmora
