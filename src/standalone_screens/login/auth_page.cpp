// Login page.
#include "standalone_screens/login/auth_page.h"

#include <QEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/app/app_engine.h"
#include "core/bloc/state_applier.h"
#include "core/brand/brand_color.h"
#include "standalone/login/auth_bloc.h"
#include "standalone_screens/login/auth_form.h"
#include "standalone_screens/login/auth_waiting.h"
#include "standalone_screens/login/info_mobile_modal.h"
#include "standalone_screens/login/oauth_page.h"
#include "standalone_screens/login/settings_modal.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/my_container.h"
#include "viewkit/widgets/my_flex.h"
#include "viewkit/widgets/my_responsive.h"

namespace velmora::standalone {

namespace {

const QString kCardSpan = QStringLiteral("xxl-4 lg-4 md-5 sm-5");

}  // namespace

AuthPage::AuthPage(std::shared_ptr<AuthBloc> bloc, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AuthPage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(BrandColor::instance().pageBackground));
    setPalette(p);
    auto* layers = new QStackedLayout(this);
    layers->setStackingMode(QStackedLayout::StackAll);
    if (bloc) bind(std::move(bloc));
}

CustomPageRoute AuthPage::route() {
    return {[] { return new AuthPage; }, QStringLiteral("AuthPage")};
}

bool AuthPage::event(QEvent* event) {
    if (!_bloc && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        if (auto bloc = lookupBloc<AuthBloc>(this)) bind(std::move(bloc));
    return QWidget::event(event);
}

void AuthPage::bind(std::shared_ptr<AuthBloc> bloc) {
    _bloc = std::move(bloc);
    auto* layers = static_cast<QStackedLayout*>(layout());
    // Made inside the page: a parentless widget that shows itself at once (the waiting overlay does while
    // a login runs) would open as a window of its own until the layout takes it.
    _waiting = new AuthWaiting(_bloc, this);
    rebuildContent();
    // The dialogs lie over the content, below the waiting overlay.
    _settings = new SettingsModal(_bloc, this);
    _info = new InfoMobileModal(_bloc, this);
    layers->addWidget(_settings);
    layers->addWidget(_info);
    layers->addWidget(_waiting);
    _applier = new StateApplier(
        _bloc.get(), [this] { applyState(); }, this);
    _applier->applyNow();
    _waiting->raise();
}

std::optional<MyScreenMediaType> AuthPage::widthClass() const {
    return _content ? _content->currentType() : std::nullopt;
}

bool AuthPage::signInShown() const {
    return AppEngine::instance().oauth2Enable() && _bloc->state()->type == AuthStateType::entraID;
}

void AuthPage::applyState() {
    // The organisation card takes the whole width while its sign-in page is open: a change of
    // arrangement, so the wide content is built again.
    if (signInShown() != _builtForSignIn) rebuildContent();
}

void AuthPage::rebuildContent() {
    auto* layers = static_cast<QStackedLayout*>(layout());
    _builtForSignIn = signInShown();
    _builtSmall.reset();
    _arrangement = nullptr;
    // Made inside the page, so its first build already sees the window's width.
    auto* next =
        new MyResponsive([this](QWidget*, QSize, MyScreenMediaType type) { return build(type); }, this);
    next->setObjectName(QStringLiteral("AuthPageContent"));
    if (_content) {
        // The layout hands the replaced item over to its caller.
        delete layers->replaceWidget(_content, next);
        _content->deleteLater();
    } else {
        layers->insertWidget(0, next);
    }
    _content = next;
    // A new content is made on top: the dialogs and the waiting overlay go back above it.
    if (_settings) _settings->raise();
    if (_info) _info->raise();
    if (_waiting) _waiting->raise();
}

QWidget* AuthPage::build(MyScreenMediaType type) {
    const bool small = type == MyScreenMediaType::xs;
    if (_arrangement && _builtSmall == small) return _arrangement;
    _builtSmall = small;
    _arrangement = arrange(small);
    return _arrangement;
}

QWidget* AuthPage::arrange(bool small) {
    if (small) {
        // The organisation card is never shown on small windows: the form is.
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("AuthPageScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* body = new QWidget;
        body->setAutoFillBackground(true);
        QPalette p = body->palette();
        p.setColor(QPalette::Window, Qt::white);
        body->setPalette(p);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(new AuthForm(_bloc));
        column->addStretch();
        scroll->setWidget(body);
        return scroll;
    }
    const bool oauth2 = AppEngine::instance().oauth2Enable();
    const bool wide = oauth2 && _builtForSignIn;
    QWidget* inner = oauth2 ? static_cast<QWidget*>(new OauthPage(_bloc)) : new AuthForm(_bloc);
    auto* card = new MyCard({.child = inner,
                             .padding = wide ? QMarginsF() : QMarginsF(40, 40, 40, 32),
                             .color = QColor(Qt::white),
                             .borderRadiusAll = wide ? 0 : 8,
                             .shadow = MyShadow(wide ? 0 : 6)});
    card->setObjectName(QStringLiteral("AuthCard"));
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("AuthPageArea"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    if (wide) {
        // The sign-in page takes the whole window: a row of all twelve columns, as high as the page.
        column->addWidget(card, 1);
    } else {
        column->addStretch();
        column->addWidget(new MyFlex({new MyFlexItem(card, kCardSpan)}, {.alignment = Qt::AlignHCenter}));
        column->addStretch();
    }
    return area;
}

}  // namespace velmora::standalone
