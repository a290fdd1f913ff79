// The login form.
#include "standalone_screens/login/auth_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/brand/brand_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "model/signer/standalone/signer.h"
#include "standalone/login/auth_bloc.h"
#include "standalone/menus/menu_registry.h"
#include "standalone_screens/login/auth_footer.h"
#include "standalone_screens/login/login_hooks.h"
#include "viewkit/theme/ui_mixins.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/focus_ring.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/widgets/my_spacing.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::standalone {

namespace {

// Material Icons: person, lock, visibility, visibility off.
constexpr IconGlyph kUserGlyph{IconGlyph::Font::materialIcons, 0xe7fd};
constexpr IconGlyph kLockGlyph{IconGlyph::Font::materialIcons, 0xe897};
constexpr IconGlyph kShownGlyph{IconGlyph::Font::materialIcons, 0xe8f4};
constexpr IconGlyph kHiddenGlyph{IconGlyph::Font::materialIcons, 0xe8f5};

// The kit's outlined input border.
QRgb UIMixinBorder() {
    // Returned as a QRgb so that fieldStyle can compare it with the failure red.
    return UIMixin::outlineInputBorder().color.rgba();
}

QColor iconColor() {
    return QColor::fromRgba(BrandColor::instance().secondaryText);
}

MyText* label(const char* key) {
    return new MyText(lt(key), MyTextType::labelMedium,
                      {.color = QColor::fromRgba(BrandColor::instance().bodyText)});
}

// A text field showing a controller's text and writing every edit back to it.
QLineEdit* boundField(const std::shared_ptr<MyTextController>& controller, const QString& hint,
                      const IconGlyph& glyph, QWidget* owner) {
    auto* field = new QLineEdit(owner);
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    field->setMinimumHeight(44);
    field->addAction(MyIcon::toIcon(glyph, 20, iconColor()), QLineEdit::LeadingPosition);
    // Without a controller the field still works but is not bound to anything.
    if (controller) {
        field->setText(controller->text());
        // textEdited fires for the user's edits and not for setText, so text arriving from the
        // controller is not sent back to it.
        QObject::connect(field, &QLineEdit::textEdited, controller.get(), &MyTextController::setText);
        QObject::connect(controller.get(), &MyTextController::textChanged, field,
                         [field](const QString& text) {
                             // Every keystroke comes back from the controller as textChanged.
                             // Setting the same text again would move the cursor to the end, so
                             // typing in the middle of a word would jump; the comparison prevents
                             // that.
                             if (field->text() != text) field->setText(text);
                         });
    }
    return field;
}

// The border colour also selects the failure look: with kBrightRed the focused field keeps a 1px
// red border, with any other colour focus gives a 2px border in the brand's focus colour. A normal
// border equal to kBrightRed would therefore be drawn as a failure. HexArgb keeps the alpha that a
// plain name() would drop.
QString fieldStyle(QRgb border) {
    return QStringLiteral(
               "QLineEdit { background: white; border: 1px solid %1; border-radius: 4px; padding: 0 8px;"
               " font-size: 14px; color: #2C3036; }"
               "QLineEdit:focus { border: %2px solid %3; }")
        .arg(QColor::fromRgba(border).name(QColor::HexArgb))
        .arg(border == palette::kBrightRed ? 1 : 2)
        .arg(QColor::fromRgba(border == palette::kBrightRed ? palette::kBrightRed
                                                            : BrandColor::instance().focusBorder)
                 .name(QColor::HexArgb));
}

}  // namespace

// Creates the widgets from top to bottom, then sets the Tab order, and attaches the applier last,
// because applyState uses the recovery link, the login button and the password field. The typed
// texts belong to the validator's controllers, so a rebuilt form shows them again.
AuthForm::AuthForm(std::shared_ptr<AuthBloc> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("AuthForm"));
    const BrandColor& colors = BrandColor::instance();
    const MyFormValidator& validator = AuthBloc::basicValidator();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* logo = new MyImage(BrandImage::instance().pngLogo230, 230);
    logo->setObjectName(QStringLiteral("LoginLogo"));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addWidget(MySpacing::height(32));

    column->addWidget(label("label.form.userid"));
    column->addWidget(MySpacing::height(6));
    _userid = boundField(validator.getController(QStringLiteral("userid")), lt("label.field.userid"),
                         kUserGlyph, this);
    _userid->setObjectName(QStringLiteral("UseridField"));
    _userid->setStyleSheet(fieldStyle(UIMixinBorder()));
    column->addWidget(_userid);
    column->addWidget(MySpacing::height(16));

    column->addWidget(label("label.form.password"));
    column->addWidget(MySpacing::height(6));
    _password = boundField(validator.getController(QStringLiteral("password")), lt("label.field.password"),
                           kLockGlyph, this);
    _password->setObjectName(QStringLiteral("PasswordField"));
    // Added without an icon; setObscurePassword supplies the icon and the tooltip further down.
    _visibility = _password->addAction(QIcon(), QLineEdit::TrailingPosition);
    _visibility->setObjectName(QStringLiteral("PasswordVisibility"));
    connect(_visibility, &QAction::triggered, this, [this] { setObscurePassword(!_obscurePassword); });
    // The switch is a Tab stop of its own, after the password.
    _visibilityButton = makeActionTabStop(_password, _visibility);
    if (_visibilityButton) _visibilityButton->setObjectName(QStringLiteral("PasswordVisibilityButton"));
    // The event carries no credentials: boundField has already written each edit to the
    // controllers. The login button adds the same event.
    connect(_password, &QLineEdit::returnPressed, this, [this] { _bloc->add<OnAuthenticationEvent>(); });
    column->addWidget(_password);
    // These two calls need the password field and its visibility action to exist. The first brings
    // echo mode, icon and tooltip into line with the flag, the second gives the field its first
    // style sheet, which the user id field received directly.
    setObscurePassword(true);
    setFailure(false);
    column->addWidget(MySpacing::height(8));

    auto* recovery = new MyButton({.buttonType = MyButtonType::text,
                                   .onPressed = [this] { _bloc->add<OnToRecoveryPassPage>(); },
                                   .padding = QMarginsF(4, 4, 4, 4),
                                   .child = new MyText(lt("lnk.password"), MyTextType::labelMedium,
                                                       {.color = QColor::fromRgba(colors.link)})});
    recovery->setObjectName(QStringLiteral("RecoveryLink"));
    recovery->setAccessibleName(lt("lnk.password"));
    _recovery = recovery;
    column->addWidget(_recovery, 0, Qt::AlignRight);
    column->addWidget(MySpacing::height(16));

    _login = new MyButton(
        {.buttonType = MyButtonType::elevated,
         .onPressed = [this] { _bloc->add<OnAuthenticationEvent>(); },
         .padding = QMarginsF(32, 12, 32, 12),
         .elevation = 2,
         .backgroundColor = QColor::fromRgba(colors.buttonConfirm),
         .child = new MyText(lt("btm.login"), MyTextType::labelLarge, {.color = QColor(Qt::white)})});
    _login->setObjectName(QStringLiteral("LoginButton"));
    _login->setAccessibleName(lt("btm.login"));
    column->addWidget(_login, 0, Qt::AlignHCenter);
    column->addWidget(MySpacing::height(24));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    // The part is left out when its translation is empty. The stretch after it keeps the tour and
    // settings buttons on the right either way.
    if (QWidget* poweredBy = makePoweredBy()) bottom->addWidget(poweredBy, 0, Qt::AlignVCenter);
    bottom->addStretch();
    auto* tour = new QToolButton;
    tour->setObjectName(QStringLiteral("LoginTourButton"));
    tour->setIcon(MyIcon::toIcon(BrandImage::instance().iconTutorial, 24, QColor::fromRgba(colors.icon)));
    tour->setIconSize(QSize(24, 24));
    tour->setAutoRaise(true);
    tour->setToolTip(lt("btm.login.tutorial.tooltip"));
    tour->setAccessibleName(lt("btm.login.tutorial.tooltip"));
    // Decided once, when the form is built, so the hook has to be installed before that. The click
    // handler tests it again in case it has been cleared since.
    tour->setEnabled(static_cast<bool>(LoginHooks::startTour));
    connect(tour, &QToolButton::clicked, this, [this] {
        if (LoginHooks::startTour) LoginHooks::startTour(focusNodes());
    });
    _tour = tour;
    bottom->addWidget(_tour, 0, Qt::AlignVCenter);
    _settings = makeLoginSettingsButton();
    bottom->addWidget(_settings, 0, Qt::AlignVCenter);
    column->addLayout(bottom);

    // Each call places its second widget right after its first, so the pairs must form a chain in
    // this order. They come after the bottom row has joined the column, because its widgets have
    // no parent until then and Qt orders only widgets of the same window. A hidden recovery link
    // is skipped by Tab.
    setTabOrder(_userid, _password);
    setTabOrder(_password, _visibilityButton);
    setTabOrder(_visibilityButton, _recovery);
    setTabOrder(_recovery, _login);
    setTabOrder(_login, _tour);
    setTabOrder(_tour, _settings);

    _applier = new StateApplier(
        _bloc.get(), [this] { applyState(); }, this);
    // The bloc may already hold a state when the form is built, such as a refused login, so that
    // state is applied now rather than at the next change.
    _applier->applyNow();
}

// Both hooks, startTour and firstFrame, receive this list, so its order matters to them as well.
QList<QWidget*> AuthForm::focusNodes() const {
    return {_userid, _password, _settings};
}

// Runs on each show, not just the first, so the menu reset, the choice of focus and the firstFrame
// hook are repeated when a hidden form is shown again.
void AuthForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    MenuRegistry::instance().reset({MenuKind::auth});
    // The first empty field takes the keyboard: the password for a returning user whose id is
    // remembered, else the user id (typed into the password, it would go masked).
    (_userid->text().isEmpty() ? _userid : _password)->setFocus(Qt::OtherFocusReason);
    // Called after the focus has been set, so the hook finds the keyboard already in one of the
    // two fields.
    if (LoginHooks::firstFrame) LoginHooks::firstFrame(focusNodes());
}

// Safe to repeat for the same state: it sets each property from current values, and the failure
// bar guards itself against a second display.
void AuthForm::applyState() {
    const auto state = _bloc->state();
    const Signer& signer = Signer::instance();
    // With no recovery address in the settings there is nowhere to lead, so the link is hidden.
    _recovery->setVisible(!signer.settings().recoveryUrl.isEmpty());
    // The parameters are passed in this order, last login and then last code, and the translated
    // text has to expect them so.
    _login->setToolTip(LocaleService::translateParams(QStringLiteral("btm.login.tooltip"),
                                                      {signer.lastLogin, signer.lastCode}));
    // Called for success as well as failure, so a later state of another type takes the red border
    // away again.
    setFailure(state->type == AuthStateType::failure);
    showLoginFailureOnce(this, state);
}

// Keeps flag, echo mode, icon and tooltip together, so change the visibility only through here.
// The icon shows the present state while the tooltip names what a click will do: an obscured
// password has the hidden glyph and the "show" text.
void AuthForm::setObscurePassword(bool obscure) {
    _obscurePassword = obscure;
    _password->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    _visibility->setIcon(MyIcon::toIcon(obscure ? kHiddenGlyph : kShownGlyph, 20, iconColor()));
    _visibility->setToolTip(obscure ? lt("label.field.password.show") : lt("label.field.password.hide"));
}

// Replaces the password field's whole style sheet, so any style set on it elsewhere is lost. The
// user id field keeps its normal border after a refused login.
void AuthForm::setFailure(bool failure) {
    _failure = failure;
    _password->setStyleSheet(fieldStyle(failure ? palette::kBrightRed : UIMixinBorder()));
}

}  // namespace velmora::standalone
