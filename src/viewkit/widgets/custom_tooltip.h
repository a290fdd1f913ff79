// Tooltips that appear after the pointer rests on a control, shared by the screens of both interfaces.
#pragma once

#include <QColor>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class ClockTimer;

// How a tooltip looks: its box colour, text colour and width, the margin around the box, the padding
// inside it, the alignment and line limit of its text, and whether the text is rich (Qt's HTML subset).
struct CustomTooltipStyle {
    QColor fill;
    QColor textColor;
    int width = 200;
    QMargins margin;
    int padding = 10;
    Qt::Alignment alignment = Qt::AlignLeft;
    // 0: no limit; otherwise the text is cut after this many lines, with an ellipsis.
    int maxLines = 0;
    bool richText = false;
};

// A tooltip attached to a control: after the pointer rests on the control for 200 ms (on the injectable
// clock) a box with the message appears under the control; it goes when the pointer leaves (however it
// left), a button is pressed or the control hides. The message is made when the box appears (a translation
// follows the current language). An empty message shows nothing. The tooltip belongs to its control.
class CustomTooltip : public QObject {
    Q_OBJECT
public:
    static constexpr int kWaitMs = 200;
    // How often a box shown for the resting pointer checks that the pointer is still on its control.
    static constexpr int kWatchMs = 250;
    // The corner radius of the box.
    static constexpr int kRadius = 4;

    CustomTooltip(QWidget* target, std::function<QString()> message, CustomTooltipStyle style);
    ~CustomTooltip() override;

    // The tooltip attached to the control, or null.
    static CustomTooltip* of(const QWidget* target);
    // Takes the control's tooltip away (its box with it), so that the control has none.
    static void remove(QWidget* target);

    QString message() const { return _message ? _message() : QString(); }
    const CustomTooltipStyle& style() const { return _style; }
    // The box while it is shown, else null.
    QWidget* bubble() const;
    bool isShown() const;

    // Shows the box now (the pointer's wait is skipped), or hides it.
    void showNow();
    void hide();

    // The tooltips of `target`, this one and any attached later, keep clear of `line` (a text they would
    // hide, such as a failure the control's press answers to): the box goes above the control when under
    // it would cover the line.
    static void keepClearOf(QWidget* target, QWidget* line);

    // Where a box of `size` goes for a control at `control` (global coordinates), kept inside `within` (the
    // control's window on its screen): centred under the control, `margin` around it; when that would run
    // past the window's left or right edge, still under the control but moved inside the window (and slid
    // along, still partly under the control, where it would cover one of the other `controls` around);
    // when it cannot lie under the control without covering one (the next icon of a column), beside the
    // control on the side with room, its top level with the control's.
    static QRect placement(const QRect& control, const QSize& size, const QMargins& margin,
                           const QRect& within, const QList<QRect>& controls = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Keeps watching, while the box shows, that the pointer rests on the control.
    void followPointer();

    QWidget* _target;
    std::function<QString()> _message;
    CustomTooltipStyle _style;
    std::unique_ptr<ClockTimer> _wait;
    std::unique_ptr<ClockTimer> _watch;
    QPointer<QWidget> _bubble;
};

// A tooltip with a translated message: the translation of `key` (with `params` put in for "%1", "%2" ...
// when given), white on grey 0xFF9A9696, left-aligned, at most 6 lines, in a box `width` wide (200 when
// none) with the given margin ((15, 15, 0, 0) when none). Returns `child`, which now carries it.
QWidget* customTooltip(std::optional<QMargins> margin, std::optional<int> width, const QString& key,
                       std::optional<QStringList> params, QWidget* child);

// A tooltip with a ready rich text, centred in a light box 0xFFE1E3E5 300 wide, padding 10, with the given
// margin ((15, 15, 0, 0) when none). Returns `child`, which now carries it.
QWidget* customTooltipPlus(std::optional<QMargins> margin, const QString& richText, QWidget* child);

}  // namespace velmora
