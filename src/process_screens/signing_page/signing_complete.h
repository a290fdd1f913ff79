// The completion dialog of the signing page: a card over a translucent veil in which the signer confirms
// the completion with a one-time code (and, for a qualified signature without a signature token, a
// password), follows its progress, reads the outcome and closes it. One retained widget: each controller
// state and the dialog's own one-second tick (while an SMS or e-mail code runs) re-text, show and hide
// what exists, so the fields keep their focus and typed text. It sends its events to the `SignerBloc`
// above it (or to the sink a test installs).
#pragma once

#include <QFrame>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "process/controller/signer_state.h"
#include "process_screens/signing_page/signing_complete_state.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QAction;
class QVBoxLayout;

class QScrollArea;
class QStackedWidget;

namespace velmora {
class ClockTimer;
class OneTimeCodeValidator;
class MyImage;
class MyText;
class MyTextController;
}  // namespace velmora

namespace velmora::process {

class SignerEvent;

class SigningComplete : public QWidget {
    Q_OBJECT
public:
    using EventSink = std::function<void(std::shared_ptr<const SignerEvent>)>;

    explicit SigningComplete(QWidget* parent = nullptr);
    ~SigningComplete() override;

    // Draws the state: a status other than none opens the dialog (a new dialog state when it was
    // closed); none closes it and drops its state and password.
    void applyState(const SignerState& state);
    // Where the events go instead of the controller above (tests).
    void setEventSink(EventSink sink) { _sink = std::move(sink); }

    bool isOpen() const { return _state.has_value(); }
    const std::optional<SigningCompleteState>& dialogState() const { return _state; }
    CompleteStatusType status() const { return _status; }

    QWidget* card() const { return _card; }
    // The body, scrolled when the window is too low for it.
    QScrollArea* bodyScroll() const { return _bodyScroll; }
    QLineEdit* codeField() const { return _codeField; }
    QLineEdit* passwordField() const { return _passwordField; }
    QPushButton* confirmButton() const { return _confirm; }
    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* callButton() const { return _call; }
    QPushButton* newCodeButton() const { return _newCode; }
    QPushButton* closeResultButton() const { return _closeResult; }
    // The way back to the calling system, offered where the dialog tells an end that leaves documents
    // unsigned (see refusedEnd).
    QPushButton* backButton() const { return _back; }
    QToolButton* closeButton() const { return _close; }
    QLabel* countdownLabel() const { return _description; }
    QLabel* sessionLabel() const { return _sessionDescription; }
    QLabel* failureRow() const { return _failure; }
    // Under the progress bar while a signed document or the case goes back and its bytes move.
    QLabel* transferNote() const { return _transferNote; }
    QProgressBar* progressBar() const { return _progress; }
    MyImage* devicePicture() const { return _picture; }
    QWidget* resultView() const { return _result; }
    QLabel* copyNote() const { return _copyNote; }
    QWidget* newCodePanel() const { return _newCodePanel; }
    QLabel* newCodeText() const { return _newCodeText; }
    // The body of a dialog that asks for no code: its next run only returns what is signed, or nothing is
    // left to sign (see nothingToSign).
    QWidget* returnPanel() const { return _returnPanel; }
    QLabel* returnText() const { return _returnText; }
    bool returnOnly() const { return _returnOnly; }
    bool nothingToSign() const { return _nothingToSign; }
    // The dialog tells an end that leaves PDFs the check refused unsigned: after a run that signed the
    // others, or when nothing else is left to sign. It names them and why, says what to do, what the
    // platform holds, and offers the way back to the calling system; it never says the case is completed.
    bool refusedEnd() const { return _refusedEnd; }
    // The documents are being checked before any code is sent: the body says so, with the document at
    // hand, and the progress bar runs.
    bool checkingShown() const { return _checkingShown; }
    // No code was sent (the send failed): the body says so instead of asking for one.
    bool codeNotSent() const { return _codeNotSent; }
    QWidget* inputsPanel() const { return _inputs; }
    QAction* codeEye() const { return _codeEye; }
    QWidget* codeEyeStop() const { return _codeEyeStop; }
    QWidget* passwordEyeStop() const { return _passwordEyeStop; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // While the dialog is open, Tab and Shift+Tab go round its own controls: the page under it is out of
    // reach, as under any modal dialog.
    bool focusNextPrevChild(bool next) override;

private:
    // The parts of the dialog, made once by the constructor.
    QVBoxLayout* makeCard();
    void makeTitleRow(QVBoxLayout* column);
    QWidget* makeInputs();
    QWidget* makeFieldsRow();
    QWidget* makePasswordBox();
    QWidget* makeCodeBox();
    QWidget* makeNewCodePanel();
    QWidget* makeReturnPanel();
    QWidget* makeResultView();
    void makeButtonRow(QVBoxLayout* column);
    void makeProgressRow(QVBoxLayout* column);
    void redraw();
    // The confirm button again, after a change of what is typed.
    void refreshConfirm();
    void drawInputs(bool qes, const QString& level);
    void drawButtons();
    void drawProgress();
    void drawResult(const QString& level);
    // The text of the body of a refused end (see refusedEnd).
    QString refusedEndText() const;
    void drawCopyNote();
    void placeCard();
    void send(std::shared_ptr<const SignerEvent> event);
    void onConfirm();
    void onCancel();
    void onCall();
    void onNewCode();
    void onTick();
    // What the one-second tick can change on the dialog: the countdown, the call and new-code offers and
    // the code's expiry, as one comparable text.
    static QString tickLook();
    void onResultEvent(const QString& name);
    void setPicture(const QString& path, const QString& tooltipKey);

    EventSink _sink;
    std::optional<SigningCompleteState> _state;
    CompleteStatusType _status = CompleteStatusType::none;
    bool _focusPending = false;
    // The result view has been given the keyboard (its close button) since it showed.
    bool _resultFocused = false;
    // The new-code button has been given the keyboard since the code expired.
    bool _expiryFocused = false;
    // The confirm button (or, with nothing to sign, the close button) has been given the keyboard since the
    // dialog asks for no code.
    bool _returnFocused = false;
    QString _resultKey;
    // The next run only returns what is signed: decided whenever no run goes on, kept while one does.
    bool _returnOnly = false;
    // Every PDF the run would sign was refused before a code was sent: the dialog tells which and why, and
    // asks for nothing.
    bool _nothingToSign = false;
    bool _refusedEnd = false;
    bool _checkingShown = false;
    bool _codeNotSent = false;
    QString _picturePath;
    // The tick's look at the last drawing: a tick that changes nothing draws nothing.
    QString _tickLook;
    std::unique_ptr<ClockTimer> _tick;
    std::shared_ptr<MyTextController> _otpController;

    QFrame* _card;
    MyText* _title;
    QToolButton* _close;
    QStackedWidget* _body;
    QScrollArea* _bodyScroll;
    QWidget* _inputs;
    QLabel* _description;
    QWidget* _fieldsRow;
    QLabel* _sessionDescription;
    QWidget* _passwordBox;
    QLineEdit* _passwordField;
    QLabel* _passwordLabel;
    QWidget* _codeBox;
    QLineEdit* _codeField;
    QLabel* _codeLabel;
    QWidget* _pictureGap;
    QWidget* _codeGap;
    MyImage* _picture = nullptr;
    QWidget* _pictureSlot;
    QLabel* _callText;
    QWidget* _newCodePanel;
    QLabel* _newCodeText;
    QWidget* _returnPanel;
    QLabel* _returnText;
    QWidget* _result;
    QWidget* _resultTexts;
    QLabel* _copyNote;
    // The copies asked for before the dialog opened.
    int _copiesAtOpen = 0;
    // The copies told so far.
    int _copiesTold = 0;
    // The letters of the code the running completion uses up.
    QString _runPrefix;
    QPushButton* _call;
    QPushButton* _newCode;
    QPushButton* _cancel;
    QPushButton* _confirm;
    QPushButton* _closeResult;
    QPushButton* _back;
    QWidget* _progressDivider;
    QProgressBar* _progress;
    QLabel* _failure;
    QLabel* _transferNote;
    PlatformTransfer _transfer;
    QAction* _codeEye;
    QAction* _passwordEye;
    QWidget* _codeEyeStop = nullptr;
    QWidget* _passwordEyeStop = nullptr;
    OneTimeCodeValidator* _codeValidator = nullptr;
};

}  // namespace velmora::process
