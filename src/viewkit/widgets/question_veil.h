// A question that covers its parent window as a modal dialog: a veil over the parent whole, following its
// size, that takes every press outside the question's card. The card holds a title with a line under it,
// the question's texts, and a row of choices: the one that stays at its start, the others at its end; the
// choices stand side by side when they fit the card, else one under the other, each whole.
#pragma once

#include <QList>
#include <QRgb>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class QuestionVeil : public QWidget {
public:
    explicit QuestionVeil(QWidget* parent);

    QWidget* card() const { return _card; }

protected:
    // One choice: a button named `name`, filled with `colour` or outlined in it.
    static QPushButton* choiceButton(const QString& name, QRgb colour, bool filled);

    // Starts the card's column with its title (named `titleName`, `title()`) and the line under it; the
    // question adds its texts to the column answered, then finishCard adds its choices and makes the card,
    // named `cardName`.
    QVBoxLayout* startCard(const QString& titleName);
    void finishCard(const QString& cardName, QPushButton* stay, const QList<QPushButton*>& others);
    QLabel* title() const { return _title; }

    // Lays the card out over the veil, at most `cardWidth` wide and centred.
    void placeCard(int cardWidth);
    // The question's own layout step (its card placed with placeCard); called again when the parent's size
    // changes while shown.
    virtual void place() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* _content = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _card = nullptr;
    QLabel* _title = nullptr;
    QBoxLayout* _choices = nullptr;
    QList<QPushButton*> _choiceButtons;
};

}  // namespace velmora
