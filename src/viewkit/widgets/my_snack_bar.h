// A floating message bar over the bottom of a window: a coloured, rounded bar of fixed width with a
// centred text and a close icon, shown for a few seconds. A window shows one bar at a time: a new bar
// hides the previous one. The bar belongs to the window, so it outlives the page that asked for it.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace velmora {

class ClockTimer;
class MyText;

struct MySnackBarOptions {
    QString text;
    QColor backgroundColor;
    QColor textColor = Qt::white;
    int width = 400;
    qint64 durationMs = 4000;
    bool showCloseIcon = true;
};

class MySnackBar : public QWidget {
    Q_OBJECT
public:
    // Hides the bar shown in the window of `context` and shows a new one there.
    static MySnackBar* show(QWidget* context, MySnackBarOptions options);
    // The bar shown in the window of `context`, or none.
    static MySnackBar* current(QWidget* context);
    // Hides the bar shown in the window of `context`, when there is one.
    static void hideCurrent(QWidget* context);

    ~MySnackBar() override;
    const MySnackBarOptions& options() const { return _options; }
    QWidget* closeButton() const { return _close; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    MySnackBar(QWidget* window, MySnackBarOptions options);
    void place();
    void dismiss();

    MySnackBarOptions _options;
    QWidget* _close = nullptr;
    std::unique_ptr<ClockTimer> _timer;
};

}  // namespace velmora
