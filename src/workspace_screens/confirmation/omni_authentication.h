// The signing confirmation panel of the workspace: a card over a veil that shows the check of the
// documents before a code is asked for, tells how many fields and documents a run signs, checks the signature
// and time-stamp quotas, offers the time-stamp and CAdES envelope choices, takes the one-time code of the
// signer's device, starts the run, and then shows its progress or its failure. One retained widget: each
// workspace state only re-texts, shows and hides what exists, so the code field keeps its focus and its text
// while progress states follow each other.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <initializer_list>
#include <memory>
#include <optional>

#include "workspace_model/confirmation/confirm_quota.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;
class QRadioButton;
class QToolButton;
class QAction;
class QHBoxLayout;

namespace velmora {
class ClockTimer;
}

namespace velmora::standalone {
class OptionsFade;
}

namespace velmora::standalone {

namespace omni {
class SigningState;
}
class SignerSession;

// What a workspace state asks of the panel: its card in one of five stages, or nothing. While checking, the
// card says that the documents are being checked before a code is asked for, and takes no choice.
enum class AuthPanelStage { none, authentication, processing, failed, completed, checking };

// The values the panel keeps between its builds.
struct OmniAuthenticationState {
    double cardHeight = 300;
    bool tspEnabled = false;
    bool tspShort = true;
    bool tspOk = true;
    bool signOk = true;
    bool tspOptionsShown = false;
};

class OmniAuthentication : public QWidget {
    Q_OBJECT
public:
    explicit OmniAuthentication(QWidget* parent = nullptr);
    ~OmniAuthentication() override;

    // The run's first time-stamp choices from the fields to sign and a copy of the signer's permissions;
    // forgets a code typed for an earlier run.
    static void initValues();

    // Shows the card for a stage (none for every state without one); `fieldsUpdable` for the state that
    // unlocks the fields, `failedType` for a state of failed type.
    void showStage(AuthPanelStage stage, bool fieldsUpdable = false, bool failedType = false);
    // A state of the workspace controller: the stage it names.
    void applyState(const omni::SigningState& state);

    AuthPanelStage shownStage() const { return _shown; }
    const OmniAuthenticationState& state() const { return _state; }
    const confirm_quota::QuotaCheck& quota() const { return _quota; }
    bool callMeShown() const { return _callMe.shown(); }
    int pendingTimers() const { return _callMe.pendingTimers(); }
    QWidget* card() const { return _card; }
    // The footer's text for a failed run: the translated message, the run's code in brackets and, on a
    // line of its own, the code and text of the failure behind it (for PDFs refused at confirmation, the
    // cause's code in the brackets beside the run's and each PDF on a line of its own); then the documents
    // the run signed before it failed, kept and waiting to be saved.
    static QString failureText(const SignerSession& session);
    // How visible the PAdES or CAdES time-stamp choices are now, 0 to 1 (they fade in 500 ms).
    double optionsOpacity(bool pades) const;
    // The asset path of the device picture shown beside the code field ("" before the first build).
    const QString& devicePicture() const { return _devicePicture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // A time-stamp choice of a row: the ending of its name, where it is kept, and what it chooses.
    struct ChoiceSlot {
        QString suffix;
        QRadioButton** radio;
        ConfirmTimestamp value;
    };

    // The parts of the card, made once by the constructor.
    void makeCard();
    QHBoxLayout* makeCountLine(QLabel*& line, QToolButton*& clock, const QString& name);
    QWidget* makeTimestampChoices(const QString& kind, std::initializer_list<ChoiceSlot> choices);
    void makeCadesTypeMenu(QHBoxLayout* cadesRow);
    void makeConfirmationBlock();
    void makeCodeRow();
    void makeButtons();
    void makeFooter();
    void makeWaitingVeil();
    void makeCheckingBox();
    // Draws the card again for the shown stage (hides it for none); the widgets stay.
    void redraw();
    void buildHeader();
    void buildConfExtensions();
    void buildBody();
    void buildConfirm();
    void buildFooter();
    void buildChecking();
    // The card's width: 600, or what a narrower window leaves.
    int cardWidth() const;
    void placeCard();
    void submit();
    // The code field starts empty for the code request in force: at each opening, when a new code was
    // asked for while the card shows, and when the code it answers stops being pending.
    void emptyCodeFor(quint64 request);
    void watchCodeExpiry();
    void codeExpired();
    void chooseTimestamp(bool pades, ConfirmTimestamp choice);
    bool acts() const;
    // The card stands for a confirmation whose every PDF was refused before a code was sent: nothing is
    // left to sign, and it asks for no code.
    bool nothingToSign() const;

    OmniAuthenticationState _state;
    confirm_quota::QuotaCheck _quota;
    CallMeOffer _callMe;
    AuthPanelStage _stage = AuthPanelStage::none;
    AuthPanelStage _shown = AuthPanelStage::none;
    bool _stay = false;
    bool _failedType = false;
    // The next build gives the code field the keyboard (the card opened, or a run failed).
    bool _takeFocus = false;

    QWidget* _card = nullptr;
    QLabel* _header = nullptr;
    QWidget* _divider = nullptr;
    QWidget* _block = nullptr;
    QLabel* _padesLine = nullptr;
    QToolButton* _padesClock = nullptr;
    QWidget* _padesOptions = nullptr;
    std::unique_ptr<OptionsFade> _padesFade;
    std::unique_ptr<OptionsFade> _cadesFade;
    bool _animateFades = false;
    QRadioButton* _padesNone = nullptr;
    QRadioButton* _padesAll = nullptr;
    QRadioButton* _padesChoose = nullptr;
    QLabel* _cadesLine = nullptr;
    QToolButton* _cadesClock = nullptr;
    QWidget* _cadesOptions = nullptr;
    QRadioButton* _cadesNone = nullptr;
    QRadioButton* _cadesAll = nullptr;
    QLabel* _cadesTypeLabel = nullptr;
    QToolButton* _cadesType = nullptr;
    QWidget* _codeRow = nullptr;
    QLabel* _codeLabel = nullptr;
    QLineEdit* _code = nullptr;
    // The code request (SignerSession::otpRequest) the code field's text answers.
    quint64 _codeRequest = 0;
    // The code request whose end has emptied the field already.
    std::optional<quint64> _expiredRequest;
    std::unique_ptr<ClockTimer> _codeExpiry;
    QDateTime _codeExpiryAt;
    QAction* _reveal = nullptr;
    QLabel* _deviceImage = nullptr;
    QString _devicePicture;
    QPushButton* _callButton = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _confirm = nullptr;
    QPushButton* _close = nullptr;
    QWidget* _footer = nullptr;
    QLabel* _failure = nullptr;
    QProgressBar* _progress = nullptr;
    QWidget* _waiting = nullptr;
    QWidget* _checkingBox = nullptr;
    QLabel* _checkingText = nullptr;
    QLabel* _checkingDocument = nullptr;
};

}  // namespace velmora::standalone
