// The question over the process window closed while signed documents have not reached the platform.
#include "process_screens/signing_page/run_close_question.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "viewkit/widgets/modal_keys.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::process {
namespace {

// Puts the ways to go on before the person, on a card the constructor builds once and ask()
// refills each time: it sets the texts, shows the choices that apply and gives one of them the
// keyboard. A click only passes its Answer to the callback, so the card stays up until the owner
// hides it or calls dismiss(). ask() and the focus handler share the choice last focused, which
// gets the keyboard back when another widget of the window takes it.
constexpr int kCardWidth = 600;

}  // namespace

RunCloseQuestion::RunCloseQuestion(QWidget* window, std::function<void(Answer)> answered)
    : QuestionVeil(window), _answered(std::move(answered)) {
    setObjectName(QStringLiteral("RunCloseQuestion"));

    QVBoxLayout* column = startCard(QStringLiteral("RunCloseQuestionTitle"));
    _failure =
        MyText::bodyMedium(QString(), {.color = QColor::fromRgba(palette::kDarkRed), .softWrap = true});
    _failure->setObjectName(QStringLiteral("RunCloseQuestionFailure"));
    // Plain text keeps Qt from reading a "<" or "&" in the failure's message as markup.
    _failure->setTextFormat(Qt::PlainText);
    column->addWidget(_failure);
    _text = MyText::bodyMedium(QString(), {.softWrap = true});
    _text->setObjectName(QStringLiteral("RunCloseQuestionText"));
    column->addWidget(_text);

    _stay = choiceButton(QStringLiteral("RunCloseStay"), palette::kBlue, false);
    _leave = choiceButton(QStringLiteral("RunCloseLeave"), palette::kDarkRed, true);
    _copy = choiceButton(QStringLiteral("RunCloseCopy"), palette::kBlue, true);
    _retry = choiceButton(QStringLiteral("RunCloseRetry"), palette::kGreen, true);
    finishCard(QStringLiteral("RunCloseQuestionCard"), _stay, {_leave, _copy, _retry});
    // Tab goes from the safe choice to the others: the return, the copy, leaving, then staying.
    setTabOrder(_retry, _copy);
    setTabOrder(_copy, _leave);
    setTabOrder(_leave, _stay);
    const std::pair<QPushButton*, Answer> choices[] = {
        {_stay, Answer::stay}, {_leave, Answer::leave}, {_copy, Answer::keepCopy}, {_retry, Answer::retry}};
    // The array lives only as long as the constructor, so each lambda keeps its own copy of the
    // answer.
    for (const auto& [button, answer] : choices)
        connect(button, &QPushButton::clicked, this, [this, answer = answer] {
            if (_answered) _answered(answer);
        });
    // Escape stays; Tab goes round the card's choices.
    ModalKeys::attach(this, {QStringLiteral("RunCloseStay")});
    // The keyboard stays with the question while it is shown: the page under it (the completion dialog
    // showing the run's end, say) takes the focus back to its own controls no more.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // `now` is null when the application loses the focus, and a separate window such as a
        // folder picker must be able to keep it.
        if (!isVisible() || !now || now->window() != this->window()) return;
        if (isAncestorOf(now)) {
            if (auto* choice = qobject_cast<QPushButton*>(now)) _focused = choice;
        } else if (_focused) {
            // This raises focusChanged again, but with a choice of the card as `now`, so the
            // handler ends in the branch above and does not loop.
            _focused->setFocus(Qt::OtherFocusReason);
        }
    });
    hide();
}

void RunCloseQuestion::ask(const QString& failure, const QString& text, bool caseOnly, bool unknown,
                           bool retryOffered, bool copyOffered) {
    const char* titleKey = caseOnly ? (unknown ? "v3.complete.closing.question.title.case.unsettled"
                                               : "v3.complete.closing.question.title.case")
                                    : (unknown ? "v3.complete.closing.question.title.unsettled"
                                               : "v3.complete.closing.question.title");
    title()->setText(lt(titleKey));
    _failure->setText(failure);
    _failure->setVisible(!failure.isEmpty());
    _text->setText(text);
    _stay->setText(lt("v3.complete.closing.question.stay"));
    _leave->setText(lt("v3.complete.closing.question.leave"));
    _copy->setText(lt("v3.complete.closing.question.copy"));
    _retry->setText(lt("v3.complete.closing.question.retry"));
    _retry->setVisible(retryOffered);
    _copy->setVisible(copyOffered);
    // Asked again while it already has the keyboard, the question keeps the widget remembered
    // first, so dismiss() does not return to one of its own buttons.
    if (QWidget* focus = QApplication::focusWidget(); focus && !isAncestorOf(focus)) _before = focus;
    place();
    show();
    raise();
    // Set anew at each ask, as the choice focused last time may now be hidden.
    _focused = retryOffered ? _retry : _stay;
    _focused->setFocus(Qt::OtherFocusReason);
}

void RunCloseQuestion::dismiss() {
    hide();
    // Hiding comes first, since the focus handler would pull the keyboard back to a visible card.
    // The remembered widget may have been destroyed, hidden or disabled meanwhile, and is then
    // left alone.
    if (_before && _before->isVisible() && _before->isEnabled()) _before->setFocus(Qt::OtherFocusReason);
}

void RunCloseQuestion::place() {
    placeCard(kCardWidth);
}

}  // namespace velmora::process
