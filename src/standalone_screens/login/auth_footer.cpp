// Shared pieces of the login form and the organisation card.
#include "standalone_screens/login/auth_footer.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

#include "core/brand/brand_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/errors.h"
#include "core/localization/locale_service.h"
#include "model/signer/standalone/signer.h"
#include "standalone/login/auth_state.h"
#include "standalone_screens/login/login_hooks.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/widgets/my_snack_bar.h"
#include "viewkit/widgets/my_text.h"

namespace velmora::standalone {

// Makes the widgets that sit at the foot of the login cards and reports a refused login. The two
// make functions return new widgets without a parent, to be placed in the caller's layout;
// makePoweredBy returns null when its text is empty, so callers check before adding it. The
// settings button gets its panel from the LoginHooks::menuPanel hook. showLoginFailureOnce works
// from the state object, which records whether its failure has already been shown.
QWidget* makePoweredBy() {
    const QString text = LocaleService::translate(QStringLiteral("label.login.powered.by"));
    if (text.isEmpty()) return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("PoweredBy"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new MyText(text + QLatin1Char(' '), MyTextType::bodySmall,
                              {.color = QColor::fromRgba(BrandColor::instance().secondaryText)}));
    row->addWidget(new MyImage(BrandImage::instance().pngCompany190, 95), 0, Qt::AlignVCenter);
    // The line is never squeezed: a narrow card grows to hold it (its layout asks its minimum).
    box->setMinimumWidth(box->sizeHint().width());
    return box;
}

CustomPopupMenu* makeLoginSettingsButton() {
    // The close function and the button pointer live in shared holders because the popup's
    // callbacks need them after this function has returned, and neither value exists yet when the
    // callbacks are created. The QPointer turns null if the button is destroyed.
    auto closeMenu = std::make_shared<std::function<void()>>();
    auto context = std::make_shared<QPointer<QWidget>>();
    // Read once, so a hook installed later does not enable a button that already exists; it has to
    // be set before the login card is built.
    const bool enabled = static_cast<bool>(LoginHooks::menuPanel);
    const BrandColor& colors = BrandColor::instance();
    auto* icon = new MyIcon(BrandImage::instance().iconSettings, 24,
                            QColor::fromRgba(enabled ? colors.icon : colors.iconInactive));
    auto* button = new CustomPopupMenu(
        {.child = icon,
         .menuBuilder = [closeMenu, context](QWidget*) -> QWidget* {
             // The hook is checked again on opening, since it may have been cleared after the
             // button was made; an empty widget then stands in for the panel.
             return LoginHooks::menuPanel ? LoginHooks::menuPanel(*context, *closeMenu) : new QWidget;
         },
         .closeHandle = [closeMenu](std::function<void()> close) { *closeMenu = std::move(close); }});
    *context = button;
    button->setObjectName(QStringLiteral("LoginSettingsButton"));
    const QString tip = LocaleService::translate(QStringLiteral("btm.login.settings.tooltip"));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFixedSize(32, 32);
    button->setEnabled(enabled);
    return button;
}

// Can be called for any state, null included, and as often as the caller likes: states other than
// failure return at once. Passing context to the timer cancels the call if that widget is
// destroyed first, and the captured shared pointer keeps the state alive until then.
void showLoginFailureOnce(QWidget* context, std::shared_ptr<const AuthState> state) {
    if (!state || state->type != AuthStateType::failure) return;
    // After the current frame. The failure is taken only when the bar is shown, so a form rebuilt in
    // between still shows it, and only once.
    QTimer::singleShot(0, context, [context, state = std::move(state)] {
        // Several calls for the same state may be queued. The first to take the display shows the
        // bar and the others stop here.
        if (!state->takeFailureDisplay()) return;
        // The session code is read when the timer fires, not when the call was queued.
        MySnackBar::show(context, {.text = MessageErrors::authentication(Signer::instance().session.code),
                                   .backgroundColor = QColor::fromRgba(BrandColor::instance().errorSnack),
                                   .width = 400,
                                   .durationMs = 3000});
    });
}

}  // namespace velmora::standalone
