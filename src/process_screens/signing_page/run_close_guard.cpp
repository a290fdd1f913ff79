// The window's close held while a completion run is under way.
#include "process_screens/signing_page/run_close_guard.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "core/brand/abstract_color.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "model/store/process/store_service.h"
#include "process/documents/multidoc_service.h"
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

}  // namespace

RunCloseGuard::RunCloseGuard(QWidget* window, qint64 waitMs)
    : QObject(window), _window(window), _waitMs(waitMs) {
    window->installEventFilter(this);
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
    _poll = Clock::instance().createTimer();
    _poll->onTimeout = [this] { check(); };
    _blockedClose = std::make_unique<BlockedCloseWatcher>(window, [this] { closeBlocked(); });
}

void RunCloseGuard::closeBlocked() {
    if (!_window) return;
    logger().info(QStringLiteral("CLOSE.WHILE.DIALOG ") + MultidocService::instance().runState());
    // During a run the close is held as any other: the run (and its picker) goes on to its end.
    if (_held || MultidocService::instance().isCompleting()) {
        _window->close();
        return;
    }
    _afterDialog = true;
    _poll->start(kPollMs, true);
}

RunCloseGuard::~RunCloseGuard() = default;

bool RunCloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::Resize && _held) placeNotice();
    if (watched != _window || event->type() != QEvent::Close || _releasing) return false;
    if (!_held && !MultidocService::instance().isCompleting()) return false;
    event->ignore();
    if (!_held) hold();
    return true;
}

void RunCloseGuard::hold() {
    _held = true;
    _heldSince = Clock::instance().nowMs();
    MultidocService::instance().closeAfterRun(true);
    logger().info(QStringLiteral("CLOSE.HELD ") + MultidocService::instance().runState());
    showWaitingFor();
    placeNotice();
    _notice->show();
    _notice->raise();
    _poll->start(kPollMs, true);
}

void RunCloseGuard::showWaitingFor() {
    // While the run delivers, the notice names the delivery; once the case is settled and a dialog of the
    // window stands open (the run's folder picker), it names that dialog, which the close now waits for.
    QString text = LocaleService::translate(QStringLiteral("v3.complete.closing"));
    if (const QWindow* dialog = QGuiApplication::modalWindow();
        dialog && _blockedClose->blocked() && !MultidocService::instance().nextRunNeeds().returns) {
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
    const MultidocService& service = MultidocService::instance();
    if (_atTop != _blockedClose->blocked()) placeNotice();
    showWaitingFor();
    if (!service.isCompleting()) {
        VLOG_FINE(logger(), QStringLiteral("CLOSE.RUN.ENDED"));
        return release();
    }
    if (Clock::instance().nowMs() - _heldSince < _waitMs) return;
    if (!_expiryRecorded) {
        _expiryRecorded = true;
        logger().severe(QStringLiteral("CLOSE.WAIT.EXPIRED ") + service.runState());
    }
    // Documents signed and not returned: the run settles them first.
    if (service.nextRunNeeds().returns) return;
    release();
}

void RunCloseGuard::release() {
    _poll->stop();
    // Nothing signed stays behind once the window has gone.
    StoreService::instance().discardTemporaries();
    _held = false;
    _notice->hide();
    if (!_window) return;
    _releasing = true;
    _window->close();
    _releasing = false;
}

}  // namespace velmora::process
