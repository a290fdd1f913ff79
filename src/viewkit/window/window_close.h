// The one owner of a window's close. Every screen that may keep the window open (work under way that a
// close would cut, a question to ask first) registers a holder; a close of the window (its close button,
// the system's end requests, the program's own close) asks the holders one after the other, in a fixed
// order: those waiting for work first, then those asking the person, and within each turn in the order
// they were added. The first holder that keeps the window takes the close over (it shows why, waits or
// asks) and, once the window may close, lets it go on with `closeAgain`, which asks every holder again.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace velmora {

class WindowClose : public QObject {
    Q_OBJECT
public:
    // The order in which holders are asked.
    enum class Turn {
        // Work under way that ends by itself (a save, a signing run and its return).
        work,
        // A question to the person (what to do with signed work not saved).
        question,
    };

    class Holder {
    public:
        virtual ~Holder() = default;
        // Asked when the window is to close. True lets the close go on to the next holder; false keeps the
        // window open: the holder has taken the close over.
        virtual bool mayClose() = 0;
    };

    // The owner of the close of `window` (a top-level widget), made on first use as its child.
    static WindowClose& of(QWidget* window);

    // The holder is asked from now on, until it is removed (a holder removes itself before it goes).
    void add(Holder* holder, Turn turn);
    void remove(Holder* holder);
    // The holder that kept the window at the last close, while none has let it go on since; null when
    // none.
    Holder* holding() const { return _holding; }
    // A holder that kept the window lets the close go on: every holder is asked again, and the window
    // closes when each lets it.
    void closeAgain();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowClose(QWidget* window);

    struct Entry {
        Holder* holder;
        Turn turn;
    };
    QPointer<QWidget> _window;
    std::vector<Entry> _holders;
    Holder* _holding = nullptr;
};

}  // namespace velmora
