// The organisation card and its sign-in area.
#include "standalone_screens/login/oauth_page.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/bloc/state_applier.h"
#include "core/brand/brand_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "model/signer/standalone/signer.h"
#include "standalone/login/auth_bloc.h"
#include "standalone/menus/menu_registry.h"
#include "standalone_screens/login/auth_footer.h"
#include "standalone_screens/login/oauth_form.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/widgets/my_spacing.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::standalone {

namespace {

// Switches the organisation sign-in between two stacked layers, a card with the sign-in button and
// an area with a bar and the browser page. The button changes nothing on screen itself: it adds an
// event to the login controller, and applyState() picks the layer from the state that follows. The
// browser page is created when the state becomes entraID and discarded when another state arrives,
// while both layers last as long as the page.
const Logger& logger() {
    static const Logger l(QStringLiteral("OauthPage      "));
    return l;
}

}  // namespace

OauthPage::OauthPage(std::shared_ptr<AuthBloc> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("OauthPage"));
    VLOG_FINE(logger(), QStringLiteral("OAUTH.PAGE.REBUILD |"));
    const BrandColor& colors = BrandColor::instance();
    auto* layers = new QStackedLayout(this);

    _card = new QWidget;
    _card->setObjectName(QStringLiteral("OauthCard"));
    auto* column = new QVBoxLayout(_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new MyImage(BrandImage::instance().pngLogoOrvel, 120), 0, Qt::AlignHCenter);
    column->addWidget(MySpacing::height(20));
    column->addWidget(
        new MyText(lt("oauth.card.title"), MyTextType::titleLarge,
                   {.color = QColor::fromRgba(colors.titleDark), .textAlign = Qt::AlignCenter}));
    column->addWidget(MySpacing::height(12));
    column->addWidget(new MyText(
        lt("oauth.card.text"), MyTextType::bodyMedium,
        {.color = QColor::fromRgba(colors.bodyText), .textAlign = Qt::AlignCenter, .softWrap = true}));
    column->addWidget(MySpacing::height(28));
    _signIn = new MyButton(
        {.buttonType = MyButtonType::elevated,
         .onPressed = [this] { _bloc->add<OnShowEntraIDEvent>(); },
         .padding = QMarginsF(24, 12, 24, 12),
         .elevation = 2,
         .backgroundColor = QColor::fromRgba(colors.organisationButton),
         .child = new MyText(lt("oauth.card.button"), MyTextType::labelLarge, {.color = QColor(Qt::white)})});
    _signIn->setObjectName(QStringLiteral("OauthSignInButton"));
    _signIn->setAccessibleName(lt("oauth.card.button"));
    column->addWidget(_signIn, 0, Qt::AlignHCenter);
    column->addWidget(MySpacing::height(28));
    auto* bottom = new QHBoxLayout;
    // There may be no "powered by" widget; the stretch after it keeps the settings button at the
    // right edge either way.
    if (QWidget* poweredBy = makePoweredBy()) bottom->addWidget(poweredBy, 0, Qt::AlignVCenter);
    bottom->addStretch();
    _settings = makeLoginSettingsButton();
    bottom->addWidget(_settings, 0, Qt::AlignVCenter);
    column->addLayout(bottom);
    // The first widget added to an empty stacked layout becomes the current one, so the card is
    // the layer shown until applyState() chooses.
    layers->addWidget(_card);

    _signInArea = new QWidget;
    _signInArea->setObjectName(QStringLiteral("OauthSignInArea"));
    auto* area = new QVBoxLayout(_signInArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("OauthBar"));
    // The bar keeps 40 pixels and the sign-in page, added below it later, gets the rest: 560 in an
    // area 600 high.
    bar->setFixedHeight(40);
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, QColor::fromRgba(colors.headerBackground));
    bar->setPalette(p);
    area->addWidget(bar);
    layers->addWidget(_signInArea);

    // Set up last, because applyState() uses both layers, the sign-in button and the installed
    // layout.
    _applier = new StateApplier(
        _bloc.get(), [this] { applyState(); }, this);
    _applier->applyNow();
}

void OauthPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    MenuRegistry::instance().reset({MenuKind::auth});
}

void OauthPage::applyState() {
    const auto state = _bloc->state();
    VLOG_FINE(logger(), QStringLiteral("OAUTH.PAGE.REBUILD | ") + state->name());
    // The cast holds because the constructor installs a QStackedLayout on this widget; another
    // kind of layout there would break it.
    auto* layers = static_cast<QStackedLayout*>(layout());
    if (state->type == AuthStateType::entraID) {
        // A further entraID state finds the form still there and keeps it, so the browser page is
        // not loaded again in the middle of a sign-in.
        if (!_form) {
            _form = new OauthForm(_bloc);
            // The form is made without a parent; adding it to the area's layout gives it one, and
            // with it an owner.
            _signInArea->layout()->addWidget(_form);
        }
        layers->setCurrentWidget(_signInArea);
        // The tooltip and the failure notice below belong to the card, so they are left alone
        // while the sign-in is in front.
        return;
    }
    // The sign-in page goes with its state; a later opening makes a new one.
    if (_form) _form->deleteLater();
    layers->setCurrentWidget(_card);
    const Signer& signer = Signer::instance();
    // Set again with each state that shows the card, so a changed last login or code reaches the
    // tooltip. The two values fill the text's parameters in this order.
    _signIn->setToolTip(LocaleService::translateParams(QStringLiteral("btm.login.tooltip"),
                                                       {signer.lastLogin, signer.lastCode}));
    showLoginFailureOnce(this, state);
}

}  // namespace velmora::standalone
