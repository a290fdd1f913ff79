// Signing page.
#include "v3/signing_pages/signing_page.h"

#include <QTimer>
#include <QVBoxLayout>

#include "brand/config/brand_color.h"
#include "brand/config/brand_image.h"
#include "helpers/widgets/my_container.h"
#include "helpers/widgets/bloc_provider.h"
#include "helpers/widgets/my_image.h"
#include "v3/bloc/signer_bloc.h"

namespace velmora::process {

SigningPage::SigningPage(QWidget* parent) : QWidget(parent), _bloc(SignerBloc::create()) {
    setObjectName(QStringLiteral("SigningPage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(BrandColor::instance().pageBackground));
    setPalette(p);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new MyContainer({.child = new MyImage(BrandImage::instance().logoTrelby, 120),
                                       .height = 56,
                                       .alignment = Qt::AlignLeft | Qt::AlignVCenter,
                                       .padding = QMarginsF(24, 0, 24, 0),
                                       .color = QColor(Qt::white),
                                       .borderRadiusAll = 0}));
    column->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new BlocProviderBase(_bloc, {}, body));
}

SigningPage::~SigningPage() {
    _bloc->close();
}

void SigningPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_loadingStarted) return;
    _loadingStarted = true;
    // Once, after the first layout has run.
    QTimer::singleShot(0, this, [bloc = std::weak_ptr<SignerBloc>(_bloc)] {
        if (auto controller = bloc.lock()) controller->add<OnInitProcessEvent>();
    });
}

CustomPageRoute SigningPage::route() {
    return {[] { return new SigningPage; }, QStringLiteral("SigningPage")};
}

}  // namespace velmora::process
