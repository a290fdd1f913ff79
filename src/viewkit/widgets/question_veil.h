// A question that covers its parent window as a modal dialog: a veil over the parent whole, following its
// size, that takes every press outside the question's card. The question lays its card out in `place`.
#pragma once

#include <QWidget>

namespace velmora {

class QuestionVeil : public QWidget {
public:
    explicit QuestionVeil(QWidget* parent);

protected:
    // Lays the card out over the veil; called again when the parent's size changes while shown.
    virtual void place() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace velmora
