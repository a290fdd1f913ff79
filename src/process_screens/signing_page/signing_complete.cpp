// Completion dialog of the signing page.
#include "process_screens/signing_page/signing_complete.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/errors.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "core/utils/utils.h"
#include "core/validation/one_time_code.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/process/store_service.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process_screens/signing_page/signing_loading.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/custom_tooltip.h"
#include "viewkit/widgets/focus_ring.h"
#include "viewkit/widgets/markup_row.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::process {
namespace {

constexpr int kPictureSize = 50;
// The action texts of the result stand this far in, and their buttons take about this much beside them.
constexpr int kResultIndent = 100;
constexpr int kResultButtonRoom = 80;
constexpr int kSessionWidth = 450;
constexpr int kNewCodeWidth = 600;
// The Material "visibility" glyph of the fields' eye.
const IconGlyph kEye{IconGlyph::Font::materialIcons, 0xe8f4};

const Logger& completeLogger() {
    static const Logger logger(QStringLiteral("SigningComplete"));
    return logger;
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A piece of a description: escaped text in a style.
QString span(const QString& text, const SigningCompleteState::TextStyle& style) {
    return QStringLiteral("<span style=\"color:%1; font-weight:%2;\">%3</span>")
        .arg(style.text.color.name(QColor::HexRgb))
        .arg(style.text.weight.value_or(400))
        .arg(text.toHtmlEscaped());
}

QString timerIcon() {
    const IconGlyph& glyph = BrandImage::instance().iconTimestamp;
    return QStringLiteral("<span style=\"font-family:'%1'; color:%2;\">%3</span>")
        .arg(glyph.familyName(), QColor::fromRgba(palette::kGreen).name(QColor::HexRgb), glyph.text());
}

// The whole rich text of a label: pre-wrapped so blanks at the ends of the pieces stay.
QString paragraph(const QString& body, double lineHeight) {
    return QStringLiteral("<p style=\"white-space:pre-wrap; line-height:%1%;\">%2</p>")
        .arg(qRound(lineHeight * 100))
        .arg(body);
}

QLabel* richLabel(Qt::Alignment alignment, QWidget* parent = nullptr) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(SigningCompleteState::normalStyle().text.font());
    label->setAlignment(alignment);
    return label;
}

QString minutesIn(const QString& key) {
    QString text = lt(key);
    return text.replace(QStringLiteral("{minutes}"),
                        QString::number(SignerBean::instance().session.otpElapsedMinutes()));
}

void styleButton(QPushButton* button, QRgb color) {
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 4px; padding: 16px 20px; font-size: 16px; }")
                              .arg(QColor::fromRgba(color).name()));
}

QPushButton* makeButton(const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

// The body's pages stacked, as high as the page shown (a stacked widget is as high as its highest page):
// the scrolled body ends where the page shown does.
class ShownPageStack : public QStackedWidget {
public:
    ShownPageStack() {
        connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
    }
    QSize sizeHint() const override { return currentWidget() ? currentWidget()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override {
        return currentWidget() ? currentWidget()->minimumSizeHint() : QSize();
    }
    bool hasHeightForWidth() const override {
        return currentWidget() && currentWidget()->hasHeightForWidth();
    }
    int heightForWidth(int width) const override {
        return currentWidget() ? currentWidget()->heightForWidth(width) : -1;
    }
};

// A field with its label always floating above it, and room around it for the keyboard's focus ring, which
// would otherwise be cut to the field's own border and cover its colour.
QWidget* labelled(QLabel* label, QLineEdit* field, int width) {
    constexpr int kRing = FocusRing::kMargin;
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(kRing, 0, kRing, kRing);
    column->setSpacing(2);
    column->addWidget(label);
    column->addWidget(field);
    box->setFixedWidth(width + 2 * kRing);
    field->setFixedWidth(width);
    return box;
}

QLineEdit* makeField(const QString& objectName, int width) {
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    QFont font = SigningCompleteState::normalStyle().text.font();
    font.setBold(true);
    font.setPixelSize(18);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    field->setFont(font);
    field->setFixedWidth(width);
    field->setMinimumHeight(44);
    return field;
}

// Hidden characters show as the small bullet (U+2022), not the style's large dot: six of them must fit
// whole beside the eye in the code field's 130 pixels, and both fields of the row look alike. A field
// marked wrong keeps its dark red border also while it has the focus (the caret, and the focus ring of
// the keyboard, show the focus).
void styleField(QLineEdit* field, bool wrong) {
    const QString green = QColor::fromRgba(palette::kGreen).name();
    const QString border = wrong ? QColor::fromRgba(palette::kBrownRed).name() : green;
    const QString sheet = QStringLiteral(
                              "QLineEdit { border: 3px solid %1; border-radius: 4px; color: %2;"
                              " padding: 2px 4px; background: white;"
                              " lineedit-password-character: 8226; }"
                              " QLineEdit:focus { border-color: %1; }")
                              .arg(border, QColor::fromRgba(palette::kBlue).name());
    if (field->styleSheet() != sheet) field->setStyleSheet(sheet);
}

// The channel that names where the code went in the texts: the device the code was sent by, else the
// case's signing rule (a rule asking for SMS sends by e-mail to a signer without a mobile number).
QString codeChannel(const QString& rule) {
    const QString& device = SignerBean::instance().session.otpDevice;
    if (device == QLatin1String("OTPSMS") || device == QLatin1String("OTPEMAIL")) return device;
    return rule;
}

// The PDFs the check refused, one a line with why, in the words of the process interface.
QString refusedText(const MultidocService& service) {
    return service.refusedDocuments.text(RefusalReader::process);
}

}  // namespace

SigningComplete::SigningComplete(QWidget* parent) : QWidget(parent), _tick(Clock::instance().createTimer()) {
    setObjectName(QStringLiteral("SigningComplete"));
    _tick->onTimeout = [this] { onTick(); };
    _otpController = SignerBloc::otpController();

    // The parts are made top to bottom, the order in which they stack and take the keyboard.
    QVBoxLayout* column = makeCard();
    makeTitleRow(column);
    // Body: inputs, new-code panel or result view, scrolled when the window is too low for it.
    _body = new ShownPageStack;
    _body->addWidget(makeInputs());
    _body->addWidget(makeNewCodePanel());
    _body->addWidget(makeReturnPanel());
    _body->addWidget(makeResultView());
    _bodyScroll = new QScrollArea;
    _bodyScroll->setObjectName(QStringLiteral("CompleteBodyScroll"));
    _bodyScroll->setFrameShape(QFrame::NoFrame);
    _bodyScroll->setWidgetResizable(true);
    // Not a stop of the keyboard's own: the controls in it are, and the body scrolls to the one that has
    // the keyboard.
    _bodyScroll->setFocusPolicy(Qt::NoFocus);
    _bodyScroll->setWidget(_body);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && _body->isAncestorOf(now)) _bodyScroll->ensureWidgetVisible(now);
    });
    // Each page shows from its top.
    connect(_body, &QStackedWidget::currentChanged, this,
            [this] { _bodyScroll->verticalScrollBar()->setValue(0); });
    // The card's white shows through.
    _body->setAutoFillBackground(false);
    _bodyScroll->viewport()->setAutoFillBackground(false);
    column->addWidget(_bodyScroll);
    makeButtonRow(column);
    makeProgressRow(column);

    hide();
}

QVBoxLayout* SigningComplete::makeCard() {
    _card = new QFrame(this);
    _card->setObjectName(QStringLiteral("CompleteCard"));
    _card->setStyleSheet(QStringLiteral("#CompleteCard { background: white; border: 1px solid #9A9696; }"));
    auto* column = new QVBoxLayout(_card);
    column->setContentsMargins(10, 6, 10, 0);
    column->setSpacing(0);
    return column;
}

// Title row: the title on one line, then the close button; a divider under them.
void SigningComplete::makeTitleRow(QVBoxLayout* column) {
    auto* titleRow = new QHBoxLayout;
    _title = new MyText(QString(), MyTextType::titleLarge,
                        {.color = QColor::fromRgba(palette::kBlue), .fontSize = 20, .maxLines = 1});
    _title->setObjectName(QStringLiteral("CompleteTitle"));
    _close = new QToolButton;
    _close->setObjectName(QStringLiteral("CompleteClose"));
    _close->setIcon(MyIcon::toIcon(BrandImage::instance().iconClose, 20, QColor::fromRgba(palette::kBlue)));
    _close->setIconSize(QSize(20, 20));
    _close->setAutoRaise(true);
    _close->setCursor(Qt::PointingHandCursor);
    connect(_close, &QToolButton::clicked, this,
            [this] { send(std::make_shared<const DoCancelComplete>()); });
    titleRow->addWidget(_title, 1);
    titleRow->addWidget(_close);
    column->addLayout(titleRow);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #DDDDDD;"));
    column->addWidget(divider);
}

// The inputs page: the description, the row of fields, and the offer to call.
QWidget* SigningComplete::makeInputs() {
    _inputs = new QWidget;
    auto* inputs = new QVBoxLayout(_inputs);
    inputs->setContentsMargins(0, 8, 0, 0);
    inputs->setSpacing(6);
    _description = richLabel(Qt::AlignHCenter | Qt::AlignTop);
    _description->setObjectName(QStringLiteral("CompleteDescription"));
    inputs->addWidget(_description);
    inputs->addWidget(makeFieldsRow());
    _callText = richLabel(Qt::AlignHCenter);
    _callText->setObjectName(QStringLiteral("CompleteCallText"));
    inputs->addWidget(_callText);
    inputs->addStretch();
    _pictureGap = nullptr;
    return _inputs;
}

// The row of fields, centred: the session's text, the password, the code and the device picture.
QWidget* SigningComplete::makeFieldsRow() {
    _fieldsRow = new QWidget;
    auto* row = new QHBoxLayout(_fieldsRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    _sessionDescription = richLabel(Qt::AlignCenter);
    _sessionDescription->setObjectName(QStringLiteral("CompleteSession"));
    _sessionDescription->setFixedWidth(kSessionWidth);
    row->addWidget(_sessionDescription);
    row->addWidget(makePasswordBox());
    row->addSpacing(16);
    row->addWidget(makeCodeBox());
    _codeGap = new QWidget;
    row->addWidget(_codeGap);
    _pictureSlot = new QWidget;
    auto* pictureLayout = new QHBoxLayout(_pictureSlot);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_pictureSlot);
    row->addStretch();
    // From the password Tab goes to the code, the next field to fill; each eye switch stays reachable
    // beside its field without standing between the two: the password's before the password (Shift+Tab
    // from it), the code's after the code.
    if (_passwordEyeStop) {
        QWidget::setTabOrder(_passwordEyeStop, _passwordField);
        QWidget::setTabOrder(_passwordField, _codeField);
    }
    if (_codeEyeStop) QWidget::setTabOrder(_codeField, _codeEyeStop);
    return _fieldsRow;
}

QWidget* SigningComplete::makePasswordBox() {
    _passwordField = makeField(QStringLiteral("CompletePassword"), 250);
    _passwordField->setMaxLength(50);
    _passwordField->setEchoMode(QLineEdit::Password);
    _passwordField->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    _passwordLabel = new QLabel;
    _passwordBox = labelled(_passwordLabel, _passwordField, 250);
    connect(_passwordField, &QLineEdit::textChanged, this, [this] { refreshConfirm(); });
    _passwordEye = _passwordField->addAction(MyIcon::toIcon(kEye, 16, QColor::fromRgba(palette::kBlue)),
                                             QLineEdit::TrailingPosition);
    connect(_passwordEye, &QAction::triggered, this, [this] {
        if (!_state) return;
        _state->passwordHidden = !_state->passwordHidden;
        redraw();
    });
    // The show/hide switch is a Tab stop of its own; the Tab order puts it before its field, so that Tab
    // goes from the password straight to the code (makeFieldsRow).
    _passwordEyeStop = makeActionTabStop(_passwordField, _passwordEye);
    return _passwordBox;
}

QWidget* SigningComplete::makeCodeBox() {
    _codeField = makeField(QStringLiteral("CompleteCode"), 130);
    _codeField->setAlignment(Qt::AlignCenter);
    _codeField->setEchoMode(QLineEdit::Password);
    _codeField->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    _codeLabel = new QLabel;
    _codeBox = labelled(_codeLabel, _codeField, 130);
    _codeEye = _codeField->addAction(MyIcon::toIcon(kEye, 16, QColor::fromRgba(palette::kBlue)),
                                     QLineEdit::TrailingPosition);
    connect(_codeEye, &QAction::triggered, this, [this] {
        if (!_state) return;
        _state->codeHidden = !_state->codeHidden;
        redraw();
    });
    _codeEyeStop = makeActionTabStop(_codeField, _codeEye);
    // A code pasted from its message stands as the code: blanks and separators go (the validator takes
    // the length too, after them).
    _codeField->setMaxLength(32767);
    _codeValidator = new OneTimeCodeValidator(SignerBean::codeRules(QString()), _codeField);
    _codeField->setValidator(_codeValidator);
    // The confirm button follows what is typed.
    connect(_codeField, &QLineEdit::textChanged, this, [this] { refreshConfirm(); });
    // The code's text lives in the controller's form, so it outlives the dialog and is cleared at expiry.
    connect(_codeField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (_otpController) _otpController->setText(text);
    });
    if (_otpController)
        connect(_otpController.get(), &MyTextController::textChanged, _codeField,
                [this](const QString& text) {
                    if (_codeField->text() != text) _codeField->setText(text);
                });
    connect(_codeField, &QLineEdit::returnPressed, this, [this] {
        VLOG_FINE(completeLogger(), QStringLiteral("HO PREMUTO SUBMIT"));
        onConfirm();
    });
    return _codeBox;
}

QWidget* SigningComplete::makeNewCodePanel() {
    _newCodePanel = new QWidget;
    auto* newCode = new QHBoxLayout(_newCodePanel);
    _newCodeText = richLabel(Qt::AlignCenter);
    _newCodeText->setObjectName(QStringLiteral("CompleteNewCodeText"));
    _newCodeText->setFixedWidth(kNewCodeWidth);
    newCode->addStretch();
    newCode->addWidget(_newCodeText);
    newCode->addStretch();
    return _newCodePanel;
}

// A body of text alone: what a run that only returns the signed documents tells (they are signed, their
// return is owed), or why nothing is left to sign.
QWidget* SigningComplete::makeReturnPanel() {
    _returnPanel = new QWidget;
    auto* row = new QHBoxLayout(_returnPanel);
    _returnText = richLabel(Qt::AlignCenter);
    _returnText->setObjectName(QStringLiteral("CompleteReturnText"));
    _returnText->setFixedWidth(kNewCodeWidth);
    row->addStretch();
    row->addWidget(_returnText);
    row->addStretch();
    return _returnPanel;
}

QWidget* SigningComplete::makeResultView() {
    _result = new QWidget;
    _result->setObjectName(QStringLiteral("CompleteResult"));
    auto* result = new QVBoxLayout(_result);
    result->setContentsMargins(0, 8, 0, 0);
    result->setSpacing(0);
    _resultTexts = new QWidget;
    auto* texts = new QVBoxLayout(_resultTexts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    result->addWidget(_resultTexts);
    // Where the copy asked for from the result went, or why it was not made.
    _copyNote = new QLabel;
    _copyNote->setObjectName(QStringLiteral("CompleteCopyNote"));
    _copyNote->setWordWrap(true);
    _copyNote->setTextFormat(Qt::PlainText);
    _copyNote->setAlignment(Qt::AlignHCenter);
    _copyNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont noteFont = SigningCompleteState::normalStyle().text.font();
    noteFont.setPixelSize(16);
    _copyNote->setFont(noteFont);
    _copyNote->hide();
    result->addWidget(_copyNote);
    result->addStretch();
    return _result;
}

// Button row, right-aligned.
void SigningComplete::makeButtonRow(QVBoxLayout* column) {
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 6);
    buttons->setSpacing(0);
    buttons->addStretch();
    _call = makeButton(QStringLiteral("CompleteCall"), _card);
    connect(_call, &QPushButton::clicked, this, [this] { onCall(); });
    buttons->addWidget(_call);
    _newCode = makeButton(QStringLiteral("CompleteNewCode"), _card);
    connect(_newCode, &QPushButton::clicked, this, [this] { onNewCode(); });
    buttons->addWidget(_newCode);
    buttons->addSpacing(100);
    _back = makeButton(QStringLiteral("CompleteBack"), _card);
    connect(_back, &QPushButton::clicked, this, [this] { send(std::make_shared<const DoBack>()); });
    buttons->addWidget(_back);
    buttons->addSpacing(16);
    _cancel = makeButton(QStringLiteral("CompleteCancel"), _card);
    connect(_cancel, &QPushButton::clicked, this, [this] { onCancel(); });
    buttons->addWidget(_cancel);
    buttons->addSpacing(16);
    _confirm = makeButton(QStringLiteral("CompleteConfirm"), _card);
    connect(_confirm, &QPushButton::clicked, this, [this] { onConfirm(); });
    buttons->addWidget(_confirm);
    _closeResult = makeButton(QStringLiteral("CompleteCloseResult"), _card);
    connect(_closeResult, &QPushButton::clicked, this,
            [this] { send(std::make_shared<const DoCancelComplete>()); });
    buttons->addWidget(_closeResult);
    column->addLayout(buttons);
}

// Progress row: a divider, the bar, and the failure under it.
void SigningComplete::makeProgressRow(QVBoxLayout* column) {
    _progressDivider = new QFrame;
    static_cast<QFrame*>(_progressDivider)->setFrameShape(QFrame::HLine);
    _progressDivider->setStyleSheet(QStringLiteral("color: #E1E3E5;"));
    column->addWidget(_progressDivider);
    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("CompleteProgress"));
    _progress->setRange(0, 1000);
    _progress->setAlignment(Qt::AlignCenter);
    _progress->setTextVisible(true);
    column->addWidget(_progress);
    // While a signed document or the case goes back: that its bytes are still moving.
    _transferNote = new QLabel;
    _transferNote->setObjectName(QStringLiteral("CompleteTransferNote"));
    _transferNote->setWordWrap(true);
    _transferNote->setTextFormat(Qt::PlainText);
    _transferNote->setAlignment(Qt::AlignHCenter);
    QFont transferFont = SigningCompleteState::normalStyle().text.font();
    transferFont.setPixelSize(14);
    _transferNote->setFont(transferFont);
    _transferNote->hide();
    column->addWidget(_transferNote);
    _failure = new QLabel;
    _failure->setObjectName(QStringLiteral("CompleteFailure"));
    _failure->setWordWrap(true);
    _failure->setTextFormat(Qt::PlainText);
    QFont failureFont = SigningCompleteState::normalStyle().text.font();
    failureFont.setPixelSize(16);
    _failure->setFont(failureFont);
    _failure->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(palette::kDarkRed).name()));
    column->addWidget(_failure);
    column->addSpacing(6);
}

SigningComplete::~SigningComplete() = default;

void SigningComplete::applyState(const SignerState& state) {
    _status = state.completeStatus;
    _transfer = state.transfer;
    if (_status == CompleteStatusType::none) {
        // The dialog leaves the page: its state goes, and with it the password typed.
        _state.reset();
        _tick->stop();
        _passwordField->clear();
        _resultKey.clear();
        hide();
        return;
    }
    if (!_state) {
        _state.emplace();
        _focusPending = true;
        _copiesAtOpen = StoreService::instance().copiesAsked;
        _runPrefix.clear();
    }
    // Once the documents are signed the password has no further use: it leaves the field.
    if (SigningCompleteState::isResult(_status)) _passwordField->clear();
    show();
    redraw();
}

void SigningComplete::redraw() {
    if (!_state) return;
    SignerSession& session = SignerBean::instance().session;
    SigningConfCommand::instance().verifyPermissions();
    SigningConfVisible& layout = SigningConfVisible::instance();
    layout.initComplete();
    // What the next run has to do is read whenever no run goes on: a run that signs removes its fields as
    // it goes, and the dialog keeps what it showed until the run ends.
    const MultidocService& service = MultidocService::instance();
    const bool result = SigningCompleteState::isResult(_status);
    if (_status != CompleteStatusType::processing && !result) {
        const MultidocService::RunNeeds needs = service.nextRunNeeds();
        _returnOnly = needs.onlyReturns();
        _nothingToSign = _status == CompleteStatusType::notprocessable && !needs.signs && !needs.returns &&
                         !service.refusedDocuments.isEmpty();
    }
    // An end that leaves refused PDFs unsigned is told as such, never as a completed case.
    _refusedEnd = !service.refusedDocuments.isEmpty() && (result || _nothingToSign);
    // The code panel only once a code was sent: while the documents are checked, and when the send
    // failed, the body says what is going on instead.
    _checkingShown = _status == CompleteStatusType::analyzing && !_returnOnly;
    _codeNotSent = _status == CompleteStatusType::notprocessable && !_nothingToSign && !_returnOnly &&
                   session.mandatoryOpen.isEmpty() && !session.success && !session.errorCode.isEmpty() &&
                   !session.isOtpPending();
    _state->update(_status, _returnOnly, !_passwordField->text().isEmpty());

    // The countdown ticks once a second while an SMS or e-mail code is pending and the inputs show; the
    // result view has no countdown.
    _tickLook = tickLook();
    if (session.isOtpPending() && !result && !_returnOnly && !_nothingToSign && !_checkingShown) {
        if (!_tick->isActive()) _tick->start(1000, true);
    } else {
        _tick->stop();
    }

    const QString level = SigningCompleteState::level();
    const bool none = level == QLatin1String("none");
    // At the none level the dialog draws nothing and takes no input.
    setAttribute(Qt::WA_TransparentForMouseEvents, none);
    _card->setVisible(!none);
    if (none) {
        update();
        return;
    }
    _title->setContent(lt(SigningCompleteState::titleKey(_status, _refusedEnd)));

    const auto emphasis = SigningCompleteState::emphasisStyle();
    const auto normal = SigningCompleteState::normalStyle();
    if (_refusedEnd) {
        // What happened and what is left: the PDFs not signed with why, what to do, what the platform holds.
        _returnText->setText(refusedEndText());
        _body->setCurrentWidget(_returnPanel);
    } else if (result) {
        drawResult(level);
        _body->setCurrentWidget(_result);
    } else if (_returnOnly) {
        _returnText->setText(
            paragraph(span(lt(QStringLiteral("v3.complete.return.text")), emphasis), emphasis.lineHeight));
        _body->setCurrentWidget(_returnPanel);
    } else if (_checkingShown) {
        const MultidocService::CheckProgress& checking = service.checking;
        QString text = span(lt(QStringLiteral("v3.complete.checking.text")), emphasis);
        if (checking.of > 0)
            text += QLatin1Char('\n') +
                    span(LocaleService::translateParams(
                             QStringLiteral("v3.complete.checking.document"),
                             {QString::number(checking.at), QString::number(checking.of), checking.name}),
                         normal);
        _returnText->setText(paragraph(text, normal.lineHeight));
        _body->setCurrentWidget(_returnPanel);
    } else if (_codeNotSent) {
        // Why not is the failure row's.
        _returnText->setText(
            paragraph(span(lt(QStringLiteral("v3.complete.nocode.text")), emphasis), emphasis.lineHeight));
        _body->setCurrentWidget(_returnPanel);
    } else if (session.otpExpired) {
        const QString rule = codeChannel(SignerBean::instance().processConf.authRulesEssign());
        QString text;
        // Why the code is gone: expired (the channel's own words), dropped after too many wrong codes, or
        // used up by the signatures made; then what to do.
        QString why;
        if (session.otpGone == SignerSession::OtpGone::dropped)
            why = lt(QStringLiteral("v3.complete.new.dropped"));
        else if (session.otpGone == SignerSession::OtpGone::usedUp)
            why = lt(QStringLiteral("v3.complete.new.used"));
        if (rule == QLatin1String("OTPSMS"))
            text = span(why.isEmpty() ? lt(QStringLiteral("v3.complete.es.new.sms.1")) : why, emphasis) +
                   span(lt(QStringLiteral("v3.complete.es.new.sms.2")), emphasis);
        else if (rule == QLatin1String("OTPEMAIL"))
            text = span(why.isEmpty() ? lt(QStringLiteral("v3.complete.es.new.email.1")) : why, emphasis) +
                   span(lt(QStringLiteral("v3.complete.es.new.email.2")), emphasis);
        _newCodeText->setText(paragraph(text, emphasis.lineHeight));
        _body->setCurrentWidget(_newCodePanel);
        _focusPending = true;
    } else {
        drawInputs(level == QLatin1String("qes"), level);
        _body->setCurrentWidget(_inputs);
    }
    drawButtons();
    drawProgress();
    placeCard();
    update();
    // A dialog that only returns: the keyboard goes to its confirm button once it may be pressed; one with
    // nothing to sign, to its close button.
    const bool returning = !result && ((_returnOnly && _state->confirmEnabled) || _nothingToSign);
    if (returning && !_returnFocused && isVisible()) {
        _returnFocused = true;
        (_nothingToSign ? _cancel : _confirm)->setFocus(Qt::OtherFocusReason);
    }
    if (!returning) _returnFocused = false;
    // While the documents are checked the keyboard is the dialog's, on nothing that acts: a key pressed
    // again ("Completa" once more, say) reaches neither the page under it nor a button of the dialog.
    if (_checkingShown && isVisible()) {
        const QWidget* focus = QApplication::focusWidget();
        if (!focus || !isAncestorOf(focus)) setFocus(Qt::OtherFocusReason);
    }
    // The result opens with the keyboard on its close button, marked.
    if (result && !_resultFocused && isVisible()) {
        _resultFocused = true;
        _closeResult->setFocus(Qt::OtherFocusReason);
    }
    if (!result) _resultFocused = false;
    // An expired code: the keyboard goes to the button that asks for a new one.
    const bool expired = !result && session.otpExpired && _newCode->isVisible();
    if (expired && !_expiryFocused && isVisible()) {
        _expiryFocused = true;
        _newCode->setFocus(Qt::OtherFocusReason);
    }
    if (!expired) _expiryFocused = false;
}

void SigningComplete::drawInputs(bool qes, const QString& level) {
    const SignerBean& signer = SignerBean::instance();
    const SignerSession& session = signer.session;
    const auto normal = SigningCompleteState::normalStyle();
    const auto emphasis = SigningCompleteState::emphasisStyle();
    const QString rule = signer.processConf.authRulesEssign();
    const QString status = valueName(_status);
    VLOG_FINE(completeLogger(), QStringLiteral("BUILD.BODY.") + level.toUpper() + QStringLiteral(": |") +
                                    status + QLatin1Char('|'));
    const bool passwordShown = qes && signer.completionAsksPassword();
    const bool callShown = session.isCallOffered();
    // A running completion uses the code up (it leaves the session) but the texts keep its letters.
    const QString prefix = _status == CompleteStatusType::processing && session.otpPrefix.isEmpty()
                               ? _runPrefix
                               : session.otpPrefix;
    const QString countdown = span(_state->countdown, emphasis);
    const auto masked = [&](bool sms) {
        if (sms)
            return signer.mobile && !signer.mobile->isEmpty()
                       ? span(Utils::obfuscatePhone(*signer.mobile), emphasis)
                       : QString();
        return signer.email.isEmpty() ? QString() : span(Utils::obfuscateEmail(signer.email), emphasis);
    };

    // Description.
    QString description;
    if (!qes) {
        const QString device = session.otpDevice;
        if (device == QLatin1String("OTPSMS") || device == QLatin1String("OTPEMAIL")) {
            const bool sms = device == QLatin1String("OTPSMS");
            const QString base = sms ? QStringLiteral("v3.complete.es.desc.sms.")
                                     : QStringLiteral("v3.complete.es.desc.email.");
            description = span(lt(base + QLatin1Char('1')), normal) + masked(sms) +
                          span(lt(base + QLatin1Char('2')), normal) +
                          span(minutesIn(base + QLatin1Char('3')), normal) + QLatin1Char(' ') + timerIcon() +
                          countdown;
        } else {
            description = span(lt(QStringLiteral("v3.complete.es.desc.none.1")), normal) +
                          span(lt(QStringLiteral("v3.complete.es.desc.none.2")), normal) +
                          span(lt(QStringLiteral("v3.complete.es.desc.none.4")), normal);
        }
    } else {
        const QString device = signer.token.device;
        description = span(lt(SigningCompleteState::qesLeadKey(device, passwordShown)), normal);
        if (device == QLatin1String("OTPSMS") || device == QLatin1String("OTPEMAIL")) {
            const bool sms = device == QLatin1String("OTPSMS");
            const QString name = sms ? QStringLiteral("sms.") : QStringLiteral("email.");
            description +=
                masked(sms) +
                span(lt(QStringLiteral("v3.complete.qes.desc.") + name + QLatin1Char('2')), normal) +
                span(minutesIn(QStringLiteral("v3.complete.qes.desc.") + name + QLatin1Char('3')), normal) +
                QLatin1Char(' ') + timerIcon() + countdown;
            if (passwordShown)
                description +=
                    span(lt(QStringLiteral("v3.complete.qes.session.") + name + QLatin1Char('4')), normal) +
                    span(QStringLiteral(" - "), normal) + span(prefix, emphasis) +
                    span(lt(QStringLiteral("v3.complete.qes.session.") + name + QLatin1Char('5')), normal);
        }
    }
    _description->setAlignment(qes ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignHCenter | Qt::AlignTop);
    _description->setText(paragraph(description, normal.lineHeight));

    // Session description.
    QString sessionText;
    const QString channel = codeChannel(rule);
    if (channel == QLatin1String("OTPSMS") || channel == QLatin1String("OTPEMAIL")) {
        const QString base = QStringLiteral("v3.complete.") + level +
                             (channel == QLatin1String("OTPSMS") ? QStringLiteral(".session.sms.")
                                                                 : QStringLiteral(".session.email."));
        sessionText = span(lt(base + QLatin1Char('1')), normal) + span(QStringLiteral(" - "), normal) +
                      span(prefix, emphasis) + span(lt(base + QLatin1Char('2')), normal);
    }
    _sessionDescription->setText(paragraph(sessionText, normal.lineHeight));

    // The row: ES family only with an SMS or e-mail rule; the qualified row always.
    const bool rowShown = qes || rule == QLatin1String("OTPSMS") || rule == QLatin1String("OTPEMAIL");
    _fieldsRow->setVisible(rowShown);
    _passwordBox->setVisible(passwordShown);
    _sessionDescription->setVisible(!passwordShown);
    _codeGap->setFixedWidth(qes ? 16 : 6);

    // Code field: limits per device, read-only unless confirmation is enabled.
    const SigningCompleteState::FieldErrors wrong =
        SigningCompleteState::fieldErrors(_status, session.errorCode);
    const OneTimeCodeRules rules = SignerBean::codeRules(signer.token.device);
    if (_codeValidator->rules() != rules) {
        _codeValidator->setRules(rules);
        _codeField->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                        (rules.digitsOnly ? Qt::ImhDigitsOnly : Qt::ImhNone));
    }
    if (_otpController && _codeField->text() != _otpController->text())
        _codeField->setText(_otpController->text());
    _codeField->setReadOnly(!_state->inputsEnabled);
    // Only a code sent by SMS or e-mail may be shown; other codes stay hidden.
    const bool online = signer.token.isOnline();
    _codeEye->setVisible(online);
    _codeField->setEchoMode(online && !_state->codeHidden ? QLineEdit::Normal : QLineEdit::Password);
    _codeLabel->setText(lt(QStringLiteral("form.complete.extauth.decoration")));
    _codeLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(palette::kGreen).name()));
    styleField(_codeField, wrong.code);

    _passwordField->setReadOnly(!_state->inputsEnabled);
    _passwordField->setEchoMode(_state->passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    _passwordLabel->setText(lt(QStringLiteral("form.complete.password.decoration")));
    styleField(_passwordField, wrong.password);

    // Device picture.
    const bool pictureShown = !signer.token.type.isEmpty() && !session.otpExpired;
    _pictureSlot->setVisible(pictureShown);
    if (pictureShown) {
        const auto picture = SigningCompleteState::devicePicture(signer.token.device, callShown);
        // Logged when the picture changes: the dialog is drawn again several times a second while a
        // document moves.
        if (picture.path != _picturePath || !_picture)
            VLOG_FINE(completeLogger(),
                      QStringLiteral("OTP.SMS.REBUILD |") + signer.token.device + QLatin1Char('|'));
        setPicture(picture.path, picture.tooltipKey);
    }

    // Call-me text (ES family, when a call is offered and the mobile number is valid).
    QString callText;
    if (!qes && callShown) {
        const bool permitted = session.callOffered && session.mobileValid;
        if (channel == QLatin1String("OTPSMS"))
            callText = lt(permitted ? QStringLiteral("v3.complete.es.session.sms.3")
                                    : QStringLiteral("v3.complete.es.session.sms.4"));
        else if (channel == QLatin1String("OTPEMAIL"))
            callText = lt(permitted ? QStringLiteral("v3.complete.es.session.email.3")
                                    : QStringLiteral("v3.complete.es.session.email.4"));
    }
    _callText->setText(paragraph(span(callText, emphasis), emphasis.lineHeight));
    _callText->setVisible(!callText.isEmpty());

    if (_focusPending && isVisible()) {
        _focusPending = false;
        // The password comes before the code, so it takes the focus when both show, unless it is typed
        // already (a new code after the old one expired): then the code, which starts empty, has it.
        if (passwordShown && _passwordField->text().isEmpty())
            _passwordField->setFocus(Qt::OtherFocusReason);
        else if (rowShown)
            _codeField->setFocus(Qt::OtherFocusReason);
    }
}

void SigningComplete::setPicture(const QString& path, const QString& tooltipKey) {
    if (path != _picturePath || !_picture) {
        delete _picture;
        _picture = new MyImage(path, kPictureSize, kPictureSize, _pictureSlot);
        _picture->setObjectName(QStringLiteral("CompleteDevicePicture"));
        _pictureSlot->layout()->addWidget(_picture);
        _picturePath = path;
    }
    _picture->setToolTip(lt(tooltipKey));
}

void SigningComplete::drawButtons() {
    const SignerSession& session = SignerBean::instance().session;
    const SigningConfCommand& command = SigningConfCommand::instance();
    VLOG_FINE(completeLogger(),
              QStringLiteral("BUILD.COMPLETE.CONFIRM |") + valueName(_status) + QLatin1Char('|'));
    const bool result = SigningCompleteState::isResult(_status);
    // An end that leaves documents unsigned offers the way back to the calling system beside closing.
    _back->setVisible(_refusedEnd);
    _back->setText(lt(QStringLiteral("v3.complete.back.text")));
    styleButton(_back, palette::kGreen);
    _closeResult->setVisible(result);
    _cancel->setVisible(!result);
    _confirm->setVisible(!result);
    if (result) {
        _call->hide();
        _newCode->hide();
        _closeResult->setText(lt(QStringLiteral("v3.complete.sign.cancel.text")));
        styleButton(_closeResult, _refusedEnd ? palette::kBlue : palette::kGreen);
        return;
    }
    // With nothing to sign the dialog only closes.
    _confirm->setVisible(!_nothingToSign);
    // No code to call about or to replace while none was sent.
    const bool codeOffers = !_returnOnly && !_nothingToSign && !_checkingShown && !_codeNotSent;
    const bool callShown = session.isCallOffered() && codeOffers;
    _call->setVisible(callShown);
    _newCode->setVisible(!callShown && session.otpExpired && codeOffers);
    _call->setText(lt(QStringLiteral("v3.complete.sign.call.text")));
    styleButton(_call, session.callOffered ? palette::kGreen : palette::kWarmGrey);
    _newCode->setText(lt(QStringLiteral("v3.complete.sign.newotp.text")));
    styleButton(_newCode, palette::kGreen);
    // During the check it gives the check up: the page is as before "Completa".
    _cancel->setText(lt(_checkingShown ? QStringLiteral("v3.complete.checking.cancel")
                                       : QStringLiteral("v3.complete.sign.cancel.text")));
    styleButton(_cancel, _state->cancelEnabled ? palette::kBlue : palette::kWarmGrey);
    // A run that only returns what is signed is tried again; any other signs.
    _confirm->setText(lt(_returnOnly ? QStringLiteral("v3.complete.sign.retry.text")
                                     : QStringLiteral("v3.complete.sign.submit.text")));
    styleButton(_confirm, _state->confirmEnabled ? palette::kGreen : palette::kWarmGrey);
    const QString tooltip = _returnOnly ? QStringLiteral("v3.complete.sign.retry.tooltip")
                            : command.signaturesAllowed && command.timestampsAllowed
                                ? QStringLiteral("v3.complete.sign.submit.yes.tooltip")
                            : command.signaturesAllowed
                                ? QStringLiteral("v3.complete.sign.submit.notsp.tooltip")
                                : QStringLiteral("v3.complete.sign.submit.nosign.tooltip");
    if (_confirm->property("tooltipKey").toString() != tooltip) {
        _confirm->setProperty("tooltipKey", tooltip);
        velmora::customTooltip(std::nullopt, std::nullopt, tooltip, std::nullopt, _confirm);
    }
    _confirm->setAccessibleDescription(lt(tooltip));
}

void SigningComplete::drawProgress() {
    MultidocService& service = MultidocService::instance();
    const SignerSession& session = SignerBean::instance().session;
    const bool processing = _status == CompleteStatusType::processing;
    const bool failure = _status == CompleteStatusType::failure;
    const double percent = processing ? service.streamCompleting.percentStatus() : 0;
    VLOG_FINE(completeLogger(), QStringLiteral("ON.PROCESSING.FOOTER: ") + valueName(_status) +
                                    QLatin1Char(' ') + QString::number(percent) + QLatin1Char(' ') +
                                    (processing ? service.streamCompleting.percentStatusTxt() : QString()));
    // An expired or dropped code asks for a new one, and the notice says why: the failure of the old code
    // is over. A code used up by a run that failed on: the failure is what the run met.
    const bool codeOver = session.otpExpired && session.otpGone != SignerSession::OtpGone::usedUp;
    // The PDFs the writer refused before the code was sent are named while the dialog asks for it and while
    // the run goes on; when every PDF was refused, the dialog's body says so.
    QString refused;
    const bool asking =
        _status == CompleteStatusType::analyzed || _status == CompleteStatusType::notprocessable;
    if (!service.refusedDocuments.isEmpty() && !_nothingToSign && (asking || processing || failure))
        refused =
            LocaleService::translateParams(QStringLiteral("code.error.sign.refused"), {refusedText(service)});
    // A code that could not be sent: the failure row says why.
    const bool failureShown = (failure && !codeOver) || _codeNotSent;
    _progressDivider->setVisible(processing || _checkingShown || failureShown || !refused.isEmpty());
    _progress->setVisible(processing || _checkingShown);
    _failure->setVisible(failureShown || !refused.isEmpty());
    if (_checkingShown) {
        // The check has no measure of its own: the bar runs while it goes on.
        if (_progress->maximum() != 0) _progress->setRange(0, 0);
        _progress->setTextVisible(false);
    } else if (processing) {
        if (_progress->maximum() == 0) _progress->setRange(0, 1000);
        _progress->setTextVisible(true);
        _progress->setValue(qRound(percent * 1000));
        _progress->setFormat(service.streamCompleting.percentStatusTxt());
    }
    const QString moving = processing ? stillMovingText(_transfer) : QString();
    _transferNote->setVisible(!moving.isEmpty());
    if (!moving.isEmpty()) _transferNote->setText(moving);
    QString text;
    if (failureShown)
        text = MessageErrors::signing(session.errorCode) + QStringLiteral(" [") + session.errorCode +
               QLatin1Char(']');
    if (!refused.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + refused;
    _failure->setText(text);
}

void SigningComplete::drawResult(const QString& level) {
    const MultidocService::RunRecord& run = MultidocService::instance().lastRun;
    QString fileName;
    if (const VelmoraDocument* document =
            StackService::instance().getByKey(StackService::instance().selectedKey))
        fileName = document->fileName;
    drawCopyNote();
    // The action texts keep the width of their line up to what the card leaves them beside their button.
    const QMargins margins = _card->layout()->contentsMargins();
    const int actionWrap =
        SigningCompleteState::cardWidth(width(), qRound(SigningConfVisible::instance().completeWidth)) -
        margins.left() - margins.right() - kResultIndent - kResultButtonRoom;
    const QString key = level + QLatin1Char('|') + run.signedNames.join(QLatin1Char('/')) + QLatin1Char('|') +
                        run.returnedNames.join(QLatin1Char('/')) + QLatin1Char('|') + fileName +
                        QLatin1Char('|') + lt(QStringLiteral("v3.complete.sign.cancel.text")) +
                        QLatin1Char('|') + QString::number(actionWrap);
    if (key == _resultKey) return;
    _resultKey = key;
    QLayout* layout = _resultTexts->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto normal = SigningCompleteState::normalStyle();
    const auto emphasis = SigningCompleteState::emphasisStyle();
    // The documents the run signed or returned: one is told with its own texts and actions; several by
    // name; none (the case alone went back, its documents already there) as such.
    QStringList documents = run.returnedNames;
    for (const QString& name : run.signedNames)
        if (!documents.contains(name)) documents << name;
    if (documents.size() != 1) {
        auto* text = richLabel(Qt::AlignHCenter | Qt::AlignTop);
        text->setObjectName(QStringLiteral("CompleteResultText"));
        text->setText(
            documents.isEmpty()
                ? paragraph(span(lt(QStringLiteral("v3.complete.result.case")), normal), normal.lineHeight)
                : paragraph(span(lt(QStringLiteral("v3.complete.result.returned")), normal) +
                                QLatin1Char('\n') + span(documents.join(QLatin1Char('\n')), emphasis),
                            normal.lineHeight));
        layout->addWidget(text);
        return;
    }
    const auto onEvent = [this](const QString& name) { onResultEvent(name); };
    const QString base = QStringLiteral("v3.complete.") + level + QStringLiteral(".completed.");
    const auto tall = SigningCompleteState::tallStyle();
    for (const char* suffix : {"title.one.1", "title.one.2"}) {
        QString text = lt(base + QLatin1String(suffix));
        text.replace(QStringLiteral("{filename}"), fileName);
        layout->addWidget(markupRow(parseResultMarkup(text),
                                    {normal.text, normal.lineHeight, Qt::AlignHCenter, 0}, onEvent));
    }
    for (const char* suffix : {"action.one.1", "action.one.2"}) {
        QString text = lt(base + QLatin1String(suffix));
        text.replace(QStringLiteral("{filename}"), fileName);
        layout->addWidget(markupRow(parseResultMarkup(text),
                                    {tall.text, tall.lineHeight, Qt::AlignLeft, kResultIndent, actionWrap},
                                    onEvent));
    }
}

QString SigningComplete::refusedEndText() const {
    const MultidocService& service = MultidocService::instance();
    const auto normal = SigningCompleteState::normalStyle();
    const auto emphasis = SigningCompleteState::emphasisStyle();
    // Nothing was sent when every PDF was refused; after a run, the others were signed.
    const QString lead = _nothingToSign
                             ? MessageErrors::signing(QString::fromLatin1(PAdESUpdateCheck::kRefused))
                             : lt(QStringLiteral("v3.complete.refused.lead"));
    const MultidocService::PlatformHolding holding = service.platformHolding();
    const QString held = holding.received.isEmpty()
                             ? lt(QStringLiteral("v3.complete.refused.held.none"))
                             : LocaleService::translateParams(QStringLiteral("v3.complete.refused.held"),
                                                              {holding.received.join(QStringLiteral(", "))});
    // The way back goes through the calling system's failure address: the case is not completed.
    const QString back = SignerBean::instance().failureAddress().isEmpty()
                             ? QString()
                             : QLatin1Char(' ') + lt(QStringLiteral("v3.complete.refused.back"));
    const QString text = span(lead, emphasis) + QLatin1Char('\n') + span(refusedText(service), normal) +
                         QStringLiteral("\n\n") +
                         span(lt(QStringLiteral("v3.complete.refused.todo")), emphasis) +
                         QStringLiteral("\n\n") + span(held + back, normal);
    return paragraph(text, normal.lineHeight);
}

void SigningComplete::drawCopyNote() {
    const StoreService& store = StoreService::instance();
    // Only copies asked for since the dialog opened.
    const bool asked = store.copiesAsked > _copiesAtOpen;
    _copyNote->setVisible(asked);
    if (!asked) return;
    if (store.copiesAsked != _copiesTold) {
        _copiesTold = store.copiesAsked;
        // Scrolled into sight once the body has its new height.
        QTimer::singleShot(0, this, [this] { _bodyScroll->ensureWidgetVisible(_copyNote); });
    }
    const StoreService::DownloadCopy& copy = store.lastCopy;
    const bool written = copy.failure.isEmpty();
    _copyNote->setText(
        written ? LocaleService::translateParams(QStringLiteral("v3.complete.copy.saved"),
                                                 {QDir::toNativeSeparators(copy.path)})
                : LocaleService::translateParams(QStringLiteral("v3.complete.copy.failed"), {copy.failure}));
    _copyNote->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(QColor::fromRgba(written ? palette::kGreen : palette::kDarkRed).name()));
}

void SigningComplete::onResultEvent(const QString& name) {
    if (name == QLatin1String("DoDocDownloadEvent"))
        send(std::make_shared<const DoDocDownloadEvent>(std::nullopt));
    else if (name == QLatin1String("DoDocEmailDownEvent"))
        send(std::make_shared<const DoDocEmailDownEvent>(std::nullopt));
    else if (name == QLatin1String("DoDocEmailSendEvent"))
        send(std::make_shared<const DoDocEmailSendEvent>(std::nullopt));
}

void SigningComplete::placeCard() {
    if (!_state || !_card->isVisibleTo(this)) return;
    const SigningConfVisible& layout = SigningConfVisible::instance();
    const int width = SigningCompleteState::cardWidth(this->width(), qRound(layout.completeWidth));
    // The widest parts of the body give way in a narrow card.
    const QMargins margins = _card->layout()->contentsMargins();
    const int inner = width - margins.left() - margins.right();
    _newCodeText->setFixedWidth(std::clamp(inner, 0, kNewCodeWidth));
    _returnText->setFixedWidth(std::clamp(inner, 0, kNewCodeWidth));
    // A body of text alone (the PDFs refused, say) is as high as its text.
    int body = qRound(layout.completeBodyHeight);
    if (_body->currentWidget() == _returnPanel)
        body = std::max(body, _returnPanel->heightForWidth(inner) + 2 * _bodyScroll->frameWidth());
    _sessionDescription->setFixedWidth(
        std::clamp(inner - _codeBox->minimumWidth() - _codeGap->minimumWidth() - kPictureSize,
                   kPictureSize * 3, kSessionWidth));
    // The card's height with the body at its own height: the failure line may take more than one line.
    _bodyScroll->setFixedHeight(body);
    _card->setFixedWidth(width);
    QLayout* column = _card->layout();
    column->invalidate();
    const int natural = std::max(qRound(layout.completeHeight), column->hasHeightForWidth()
                                                                    ? column->totalHeightForWidth(width)
                                                                    : column->totalSizeHint().height());
    const SigningCompleteState::Placement at =
        SigningCompleteState::placement(size(), QSize(width, natural), body);
    _bodyScroll->setFixedHeight(at.bodyHeight);
    _card->setFixedSize(at.card.size());
    _card->move(at.card.topLeft());
    // The field with the keyboard stays in sight in a scrolled body.
    if (QWidget* focus = QApplication::focusWidget(); focus && _body->isAncestorOf(focus)) {
        _card->layout()->activate();
        _bodyScroll->ensureWidgetVisible(focus);
    }
}

void SigningComplete::send(std::shared_ptr<const SignerEvent> event) {
    if (_sink) {
        _sink(std::move(event));
        return;
    }
    if (auto bloc = lookupBloc<SignerBloc>(this)) bloc->add(std::move(event));
}

void SigningComplete::onConfirm() {
    if (!_state) return;
    const SigningConfCommand& command = SigningConfCommand::instance();
    // The field checks accept every value and copy what was typed into the submission. The code is there
    // already: the form's code field hands each change to the signer bean, which keeps it with the code
    // request it answers.
    SignSubmission& submission = SignerBean::instance().submission;
    if (!_returnOnly && _inputs->isVisibleTo(this) && _fieldsRow->isVisibleTo(this) &&
        _passwordBox->isVisibleTo(this))
        submission.password = _passwordField->text();
    const QString status = valueName(_status);
    VLOG_FINE(completeLogger(), QStringLiteral("CLICK.COMPLETE.VALID ") + flag(command.timestampsAllowed) +
                                    QStringLiteral("    ") + flag(command.signaturesAllowed) +
                                    QLatin1Char(' ') + status);
    VLOG_FINE(completeLogger(), QStringLiteral("BLC.SGN.COMPLETE.CONFIRM.SUBMIT ") + status +
                                    QLatin1Char('|') + flag(_state->confirmEnabled));
    if (_state->confirmEnabled) {
        // The run uses the code up: its letters stay in the texts until the run ends.
        _runPrefix = SignerBean::instance().session.otpPrefix;
        send(std::make_shared<const DoConfirmComplete>());
    } else {
        VLOG_FINE(completeLogger(), QStringLiteral("CLICK.COMPLETE.NOT.ANALYZED"));
    }
}

void SigningComplete::refreshConfirm() {
    if (!_state || SigningCompleteState::isResult(_status)) return;
    const bool was = _state->confirmEnabled;
    _state->update(_status, _returnOnly, !_passwordField->text().isEmpty());
    if (_state->confirmEnabled != was)
        styleButton(_confirm, _state->confirmEnabled ? palette::kGreen : palette::kWarmGrey);
}

void SigningComplete::onCancel() {
    if (_state && _state->cancelEnabled) send(std::make_shared<const DoCancelComplete>());
}

void SigningComplete::onCall() {
    SignerSession& session = SignerBean::instance().session;
    if (!session.callOffered || !session.isCallOffered()) return;
    session.callOffered = false;
    send(std::make_shared<const CallOtpEvent>());
    redraw();
}

void SigningComplete::onNewCode() {
    SignerBean::instance().session.otpSendStarted();
    send(std::make_shared<const NewOtpEvent>());
}

void SigningComplete::onTick() {
    if (!_state || SigningCompleteState::isResult(_status)) {
        _tick->stop();
        return;
    }
    SignerBean::instance().session.verifyOtpWaiting();
    if (tickLook() != _tickLook) redraw();
}

QString SigningComplete::tickLook() {
    const SignerSession& session = SignerBean::instance().session;
    const auto flag = [](bool on) { return on ? QLatin1Char('1') : QLatin1Char('0'); };
    return (session.isToStartOtpWaiting() ? SigningCompleteState::countdownText(session.validOtpSeconds())
                                          : QString()) +
           QLatin1Char('|') + flag(session.resendOffered) + flag(session.callOffered) +
           flag(session.mobileValid) + flag(session.otpExpired);
}

void SigningComplete::paintEvent(QPaintEvent*) {
    if (!_state || SigningCompleteState::level() == QLatin1String("none")) return;
    paintVeil(this, 0xFF808080, SigningCompleteState::level() == QLatin1String("qes") ? 0.8 : 0.4);
}

bool SigningComplete::focusNextPrevChild(bool next) {
    QWidget* current = QApplication::focusWidget();
    if (!isVisible() || !current || !isAncestorOf(current)) return QWidget::focusNextPrevChild(next);
    for (QWidget* w = current;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == current) return true;
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

void SigningComplete::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The result's texts wrap to the card's new width.
    if (_state && SigningCompleteState::isResult(_status) && _card->isVisibleTo(this))
        drawResult(SigningCompleteState::level());
    placeCard();
}

void SigningComplete::mousePressEvent(QMouseEvent* event) {
    // The veil takes every press outside the card.
    event->accept();
}

}  // namespace velmora::process
