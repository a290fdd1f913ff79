// The login's waiting overlay.
#include "standalone_screens/login/auth_waiting.h"

#include <QPainter>
#include <QVBoxLayout>

#include "core/bloc/state_applier.h"
#include "core/brand/brand_color.h"
#include "standalone/login/auth_bloc.h"
#include "viewkit/widgets/dual_ring_spinner.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::standalone {

AuthWaiting::AuthWaiting(std::shared_ptr<AuthBloc> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("AuthWaiting"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new DualRingSpinner(QColor::fromRgba(BrandColor::instance().primary), 70, 7, 1200), 0,
                      Qt::AlignCenter);
    _applier = new StateApplier(
        _bloc.get(), [this] { applyState(); }, this);
    _applier->applyNow();
}

void AuthWaiting::applyState() {
    setVisible(_bloc->state()->type == AuthStateType::inProgress);
    if (isVisible()) raise();
}

void AuthWaiting::paintEvent(QPaintEvent*) {
    paintVeil(this, BrandColor::instance().dimOverlay, 0.4);
}

}  // namespace velmora::standalone
