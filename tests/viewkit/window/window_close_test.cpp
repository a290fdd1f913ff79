// The one owner of a window's close: the holders are asked in a fixed order whatever order they were
// added in (those waiting for work, then those asking the person); the first that keeps the window holds
// the close and the later ones are not asked; once it lets the close go on, every holder is asked again
// and the window closes when each lets it. A holder removed is asked no more.
#include "viewkit/window/window_close.h"

#include <gtest/gtest.h>

#include <QStringList>

using velmora::WindowClose;

namespace {

class Holder : public WindowClose::Holder {
public:
    Holder(QString name, QStringList& asked) : _name(std::move(name)), _asked(asked) {}
    bool keeps = false;
    bool mayClose() override {
        _asked << _name;
        return !keeps;
    }

private:
    QString _name;
    QStringList& _asked;
};

}  // namespace

TEST(WindowCloseTest, HoldersAreAskedWorkFirstAndTheFirstThatKeepsTheWindowHoldsIt) {
    QWidget window;
    window.show();
    QStringList asked;
    Holder question("question", asked), save("save", asked), run("run", asked);
    WindowClose& close = WindowClose::of(&window);
    EXPECT_EQ(&WindowClose::of(&window), &close);
    // Added in the order screens come and go: the question's holder first.
    close.add(&question, WindowClose::Turn::question);
    close.add(&save, WindowClose::Turn::work);
    close.add(&run, WindowClose::Turn::work);

    save.keeps = true;
    question.keeps = true;
    EXPECT_FALSE(window.close());
    EXPECT_EQ(asked, QStringList({"save"}));
    EXPECT_EQ(close.holding(), &save);
    EXPECT_TRUE(window.isVisible());

    // The save is over: asked again, the question keeps the window.
    asked.clear();
    save.keeps = false;
    close.closeAgain();
    EXPECT_EQ(asked, QStringList({"save", "run", "question"}));
    EXPECT_EQ(close.holding(), &question);
    EXPECT_TRUE(window.isVisible());

    // Answered: the window closes, and a holder removed is asked no more.
    asked.clear();
    question.keeps = false;
    close.remove(&run);
    close.closeAgain();
    EXPECT_EQ(asked, QStringList({"save", "question"}));
    EXPECT_EQ(close.holding(), nullptr);
    EXPECT_FALSE(window.isVisible());
}
