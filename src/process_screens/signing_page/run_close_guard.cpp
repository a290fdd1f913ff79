// The process window's say in its close: held while a completion run is under way, asked about while
// signed documents have not reached the platform.
#include "process_screens/signing_page/run_close_guard.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "core/bloc/launch.h"
#include "core/brand/abstract_color.h"
#include "core/localization/errors.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/process/store_service.h"
#include "process/controller/signer_event.h"
#include "process/controller/signer_event_sink.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "viewkit/window/blocked_close.h"

namespace velmora::process {
namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("RunCloseGuard  "));
    return l;
}

constexpr qint64 kPollMs = 200;

// A grey veil over the whole window that takes every pointer press, with the notice's card in its
// middle.
class Veil : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor veil(0x80, 0x80, 0x80);
        veil.setAlphaF(0.4);
        painter.fillRect(rect(), veil);
    }
};

// Signed documents the platform has not received: a close would lose what they carry.
bool signedWorkOwed() {
    return MultidocService::instance().nextRunNeeds().returns;
}

// The documents signed and not returned to the platform.
QList<VelmoraDocument*> notReturned() {
    QList<VelmoraDocument*> documents;
    for (const auto& document : StackService::instance().documents)
        if (document->pendingPut) documents << document.get();
    return documents;
}

// Whether the platform may hold what it was last given: its answer did not come (or came too late), so
// what it holds is not known. An error status is an answer: it did not take what was put.
bool holdingUnknown(const MultidocService::PlatformHolding& holding) {
    return holding.unsettled && holding.errorStatus == 0;
}

// What the platform holds, as the runs' answers and the read-back tell, and what closing now means: the
// documents it has not received (refused, or answered with an error status; when no answer came in time,
// those it may not have), else the case alone; then the return to try again, or the fields left to sign
// with a new code.
QString heldText(const MultidocService::PlatformHolding& holding, bool retryOffered) {
    const QString separator = QStringLiteral(", ");
    const QString status = QString::number(holding.errorStatus);
    const bool unknown = holdingUnknown(holding);
    QString held;
    if (!holding.notReceived.isEmpty()) {
        const QString names = holding.notReceived.join(separator);
        held = holding.errorStatus > 0
                   ? LocaleService::translateParams(
                         QStringLiteral("v3.complete.closing.question.held.documents.error"), {status, names})
                   : LocaleService::translateParams(
                         unknown ? QStringLiteral("v3.complete.closing.question.held.documents.unsettled")
                                 : QStringLiteral("v3.complete.closing.question.held.documents"),
                         {names});
    } else {
        const QString names = holding.received.join(separator);
        held = holding.errorStatus > 0
                   ? LocaleService::translateParams(
                         QStringLiteral("v3.complete.closing.question.held.case.error"), {names, status})
                   : LocaleService::translateParams(
                         unknown ? QStringLiteral("v3.complete.closing.question.held.case.unsettled")
                                 : QStringLiteral("v3.complete.closing.question.held.case"),
                         {names});
    }
    const QString way =
        !retryOffered ? QStringLiteral("v3.complete.closing.question.way.sign")
        : !holding.notReceived.isEmpty()
            ? (unknown ? QStringLiteral("v3.complete.closing.question.way.documents.unsettled")
                       : QStringLiteral("v3.complete.closing.question.way.documents"))
            : QStringLiteral("v3.complete.closing.question.way.case");
    return held + QLatin1Char(' ') + LocaleService::translate(way);
}

}  // namespace

RunCloseGuard::RunCloseGuard(QWidget* window, qint64 waitMs)
    : QObject(window), _window(window), _waitMs(waitMs) {
    window->installEventFilter(this);
    _windowClose = &WindowClose::of(window);
    _windowClose->add(this, WindowClose::Turn::work);
    _notice = new Veil(window);
    _notice->setObjectName(QStringLiteral("RunCloseNotice"));
    auto* outer = new QVBoxLayout(_notice);
    auto* card = new QFrame;
    _card = card;
    card->setObjectName(QStringLiteral("RunCloseCard"));
    card->setFixedWidth(520);
    card->setStyleSheet(QStringLiteral("#RunCloseCard { background: white; border: 1px solid %1; }")
                            .arg(QColor::fromRgba(palette::kWarmGrey).name()));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(24, 20, 24, 20);
    _text = new QLabel;
    _text->setObjectName(QStringLiteral("RunCloseText"));
    _text->setWordWrap(true);
    _text->setAlignment(Qt::AlignCenter);
    _text->setStyleSheet(
        QStringLiteral("color: %1; font-size: 18px;").arg(QColor::fromRgba(palette::kBlue).name()));
    inner->addWidget(_text);
    outer->addWidget(card, 0, Qt::AlignCenter);
    _notice->hide();
    _question = new RunCloseQuestion(window, [this](RunCloseQuestion::Answer answer) { answered(answer); });
    _poll = Clock::instance().createTimer();
    _poll->onTimeout = [this] { check(); };
    _blockedClose = std::make_unique<BlockedCloseWatcher>(window, [this] { closeBlocked(); });
}

RunCloseGuard::~RunCloseGuard() {
    if (_windowClose) _windowClose->remove(this);
}

bool RunCloseGuard::mayClose() {
    if (_letGo) return true;
    // Asked already: the question stands until it is answered.
    if (_asking) return false;
    if (MultidocService::instance().isCompleting()) {
        if (!_held) hold();
        return false;
    }
    if (signedWorkOwed()) {
        ask();
        return false;
    }
    // No code was asked for yet: a check of the documents under way is given up, so that the program
    // ends now rather than when the check would have.
    MultidocService::instance().stopCheck();
    return true;
}

void RunCloseGuard::closeBlocked() {
    if (!_window) return;
    logger().info(QStringLiteral("CLOSE.WHILE.DIALOG ") + MultidocService::instance().runState());
    // The question's own dialog (the folder picker of a copy): the question stands until it is answered.
    if (_asking) return;
    // During a run the close is held as any other: the run (and its picker) goes on to its end.
    if (_held || MultidocService::instance().isCompleting()) {
        _window->close();
        return;
    }
    _afterDialog = true;
    _poll->start(kPollMs, true);
}

bool RunCloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::Resize && _held && !_asking) placeNotice();
    return false;
}

void RunCloseGuard::hold() {
    _held = true;
    _heldSince = Clock::instance().nowMs();
    _expiryRecorded = false;
    MultidocService::instance().closeAfterRun(true);
    logger().info(QStringLiteral("CLOSE.HELD ") + MultidocService::instance().runState());
    showWaitingFor();
    placeNotice();
    _notice->show();
    _notice->raise();
    _poll->start(kPollMs, true);
}

void RunCloseGuard::ask() {
    _poll->stop();
    _notice->hide();
    _held = true;
    _asking = true;
    // The window stays until the person answers: a run started meanwhile offers its save as usual.
    MultidocService& service = MultidocService::instance();
    service.closeAfterRun(false);
    logger().info(QStringLiteral("CLOSE.ASKED ") + service.runState());
    const SignerSession& session = SignerBean::instance().session;
    const QString failure = !session.success && !session.errorCode.isEmpty()
                                ? MessageErrors::signing(session.errorCode) + QStringLiteral(" [") +
                                      session.errorCode + QLatin1Char(']')
                                : QString();
    bool copyOffered = false;
    for (const VelmoraDocument* document : notReturned())
        if (document->pendingSave) copyOffered = true;
    const bool retryOffered = service.nextRunNeeds().onlyReturns();
    const MultidocService::PlatformHolding holding = service.platformHolding();
    const bool caseOnly = holding.notReceived.isEmpty();
    _question->ask(failure, heldText(holding, retryOffered), caseOnly, holdingUnknown(holding), retryOffered,
                   copyOffered);
}

void RunCloseGuard::answered(RunCloseQuestion::Answer answer) {
    if (!_asking) return;
    MultidocService& service = MultidocService::instance();
    switch (answer) {
        case RunCloseQuestion::Answer::stay:
            logger().info(QStringLiteral("CLOSE.ANSWER.STAY"));
            _question->dismiss();
            _asking = false;
            _held = false;
            return;
        case RunCloseQuestion::Answer::leave:
            logger().severe(QStringLiteral("CLOSE.ANSWER.LEAVE.NOT.RETURNED ") + service.runState());
            release();
            return;
        case RunCloseQuestion::Answer::keepCopy:
            logger().info(QStringLiteral("CLOSE.ANSWER.COPY"));
            launch(keepCopy(), logger(), QStringLiteral("CLOSE.ANSWER.COPY"));
            return;
        case RunCloseQuestion::Answer::retry:
            break;
    }
    logger().info(QStringLiteral("CLOSE.ANSWER.RETRY"));
    _question->hide();
    _asking = false;
    hold();
    // The return alone, as "Riprova" runs it: through the signing controller, which shows the run.
    if (SignerEventSink* sink = SignerEventSink::installed())
        sink->add(std::make_shared<const DoConfirmComplete>());
    else
        launch(service.executeComplete(), logger(), QStringLiteral("CLOSE.ANSWER.RETRY"));
    // A run that could not start leaves the question as it was.
    if (!service.isCompleting()) ask();
}

QCoro::Task<> RunCloseGuard::keepCopy() {
    const QPointer<RunCloseGuard> self(this);
    const QList<VelmoraDocument*> documents = notReturned();
    _question->setEnabled(false);
    auto storing =
        StoreService::instance().localStoreDocuments(documents, QStringLiteral("CLOSE"), nullptr, nullptr);
    co_await std::move(storing);
    if (!self) co_return;
    _question->setEnabled(true);
    bool kept = true;
    for (const auto& document : StackService::instance().documents)
        if (document->pendingPut && document->pendingSave) kept = false;
    if (!kept) {
        // Declined, or a document could not be written: the question stands.
        logger().info(QStringLiteral("CLOSE.COPY.NOT.KEPT"));
        ask();
        co_return;
    }
    logger().info(QStringLiteral("CLOSE.COPY.KEPT ") + MultidocService::instance().runState());
    release();
}

void RunCloseGuard::showWaitingFor() {
    // While the run goes on, the notice names it; once nothing is owed to the platform and a dialog of the
    // window stands open (the run's folder picker), it names that dialog, which the close now waits for.
    QString text = LocaleService::translate(QStringLiteral("v3.complete.closing"));
    if (const QWindow* dialog = QGuiApplication::modalWindow();
        dialog && _blockedClose->blocked() && !signedWorkOwed()) {
        const QString title = dialog->title().trimmed();
        text = title.isEmpty()
                   ? LocaleService::translate(QStringLiteral("v3.complete.closing.dialog.untitled"))
                   : LocaleService::translateParams(QStringLiteral("v3.complete.closing.dialog"), {title});
    }
    // The poll runs five times a second: the label is touched only when its text changes.
    if (_text->text() != text) _text->setText(text);
}

void RunCloseGuard::placeNotice() {
    if (!_window) return;
    _notice->setGeometry(_window->rect());
    // In the middle of the window; at its top while a dialog stands over the middle.
    if (auto* outer = qobject_cast<QVBoxLayout*>(_notice->layout())) {
        _atTop = _blockedClose->blocked();
        outer->setContentsMargins(0, _atTop ? 40 : 0, 0, 0);
        outer->setAlignment(_card, Qt::AlignHCenter | (_atTop ? Qt::AlignTop : Qt::AlignVCenter));
    }
}

void RunCloseGuard::check() {
    if (_afterDialog) {
        if (_blockedClose->blocked()) return;
        _afterDialog = false;
        _poll->stop();
        // The dialog is done: the close happens now (held in turn when a run began meanwhile).
        if (_window) _window->close();
        return;
    }
    if (!_held || _asking) return;
    const MultidocService& service = MultidocService::instance();
    if (_atTop != _blockedClose->blocked()) placeNotice();
    showWaitingFor();
    if (!service.isCompleting()) {
        VLOG_FINE(logger(), QStringLiteral("CLOSE.RUN.ENDED ") + service.runState());
        // Returned (or nothing signed): the window closes as promised; else the person is asked.
        if (signedWorkOwed()) return ask();
        return release();
    }
    if (Clock::instance().nowMs() - _heldSince < _waitMs) return;
    if (!_expiryRecorded) {
        _expiryRecorded = true;
        logger().severe(QStringLiteral("CLOSE.WAIT.EXPIRED ") + service.runState());
    }
    // Something signed waits for its return: the run's outcome decides.
    if (signedWorkOwed()) return;
    release();
}

void RunCloseGuard::release() {
    _poll->stop();
    // Nothing signed stays behind once the window has gone.
    StoreService::instance().discardTemporaries();
    _held = false;
    _asking = false;
    _notice->hide();
    _question->hide();
    if (!_window || !_windowClose) return;
    _letGo = true;
    _windowClose->closeAgain();
    _letGo = false;
}

}  // namespace velmora::process
