// The question over the process window when it is to close while signed documents, or the completed case
// after them, have not reached the platform (their return failed): the failure met, what the platform holds
// and what closing now means, and the answers: try the return again, keep a signed copy (in a folder the
// person picks) and close, close without returning them, or stay. The return is offered again only when
// nothing is left to sign (else it needs a new code, and the person stays to complete); the copy only while a
// signed document waits for its save. Enter answers with the focused choice (the return, else staying);
// Escape stays.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "viewkit/widgets/question_veil.h"

class QLabel;
class QPushButton;

namespace velmora::process {

class RunCloseQuestion : public QuestionVeil {
    Q_OBJECT
public:
    enum class Answer { stay, retry, keepCopy, leave };

    // Covers `window` whole while shown; each answer goes to `answered`.
    RunCloseQuestion(QWidget* window, std::function<void(Answer)> answered);

    // Shows the question: `failure` is the failure's line ("" for none), `text` what the platform holds and
    // what closing means; `caseOnly` when only the completed case is owed (the documents reached it);
    // `unknown` when no answer of the platform came in time, so that it may hold what it was given.
    void ask(const QString& failure, const QString& text, bool caseOnly, bool unknown, bool retryOffered,
             bool copyOffered);
    // Hides it, the keyboard back where it was before the question.
    void dismiss();

    QLabel* failureLine() const { return _failure; }
    QPushButton* stayButton() const { return _stay; }
    QPushButton* retryButton() const { return _retry; }
    QPushButton* copyButton() const { return _copy; }
    QPushButton* leaveButton() const { return _leave; }

private:
    void place() override;

    std::function<void(Answer)> _answered;
    QLabel* _failure = nullptr;
    QLabel* _text = nullptr;
    QPushButton* _stay = nullptr;
    QPushButton* _leave = nullptr;
    QPushButton* _copy = nullptr;
    QPushButton* _retry = nullptr;
    // The choice the keyboard is on.
    QPushButton* _focused = nullptr;
    // Where the keyboard was before the question.
    QPointer<QWidget> _before;
};

}  // namespace velmora::process
