// The login's waiting overlay.
#include "standalone_screens/login/auth_waiting.h"

#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "core/bloc/state_applier.h"
#include "core/brand/brand_color.h"
#include "core/localization/locale_service.h"
#include "standalone/login/auth_bloc.h"
#include "viewkit/widgets/dual_ring_spinner.h"
#include "viewkit/widgets/modal_keys.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::standalone {

AuthWaiting::AuthWaiting(std::shared_ptr<AuthBloc> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("AuthWaiting"));
    auto* layout = new QVBoxLayout(this);
    // A small card in the middle of the veil: the spinner, what is going on, and the cancel button.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("AuthWaitingCard"));
    card->setStyleSheet(QStringLiteral("#AuthWaitingCard { background: white; border-radius: 10px; }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(16);
    column->addWidget(new DualRingSpinner(QColor::fromRgba(BrandColor::instance().primary), 56, 6, 1200), 0,
                      Qt::AlignHCenter);
    column->addWidget(
        new MyText(LocaleService::translate(QStringLiteral("label.login.waiting")), MyTextType::bodyMedium),
        0, Qt::AlignHCenter);
    const QString cancelText = LocaleService::translate(QStringLiteral("btm.login.cancel"));
    auto* cancel =
        new MyButton({.buttonType = MyButtonType::outlined,
                      .onPressed = [this] { _bloc->add<OnCancelLoginEvent>(); },
                      .padding = QMarginsF(24, 8, 24, 8),
                      .borderColor = QColor::fromRgba(BrandColor::instance().primary),
                      .child = new MyText(cancelText, MyTextType::labelLarge,
                                          {.color = QColor::fromRgba(BrandColor::instance().primary)})});
    cancel->setObjectName(QStringLiteral("LoginCancel"));
    cancel->setAccessibleName(cancelText);
    cancel->setToolTip(LocaleService::translate(QStringLiteral("btm.login.cancel.tooltip")));
    _cancel = cancel;
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    layout->addWidget(card, 0, Qt::AlignCenter);
    // Escape presses the cancel button; Tab stays on it while the veil is up, and so does the focus when
    // the page under the veil gives it to one of its fields.
    ModalKeys::attach(this, {QStringLiteral("LoginCancel")});
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (isVisible() && now && now != _cancel && !isAncestorOf(now) && now->window() == window())
            _cancel->setFocus(Qt::OtherFocusReason);
    });
    _applier = new StateApplier(
        _bloc.get(), [this] { applyState(); }, this);
    _applier->applyNow();
}

void AuthWaiting::applyState() {
    const bool waiting = _bloc->state()->type == AuthStateType::inProgress;
    setVisible(waiting);
    if (waiting) raise();
}

void AuthWaiting::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What is typed while the login waits goes to the cancel button, not to the form under the veil, which
    // takes the focus as its page is shown: the button takes it after.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) _cancel->setFocus(Qt::OtherFocusReason);
    });
}

void AuthWaiting::paintEvent(QPaintEvent*) {
    paintVeil(this, BrandColor::instance().dimOverlay, 0.4);
}

}  // namespace velmora::standalone
