// Dashboard page.
#include "standalone_screens/dashboard/dash_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "core/logging/logger.h"
#include "core/settings/global_settings.h"
#include "model/signer/standalone/signer.h"
#include "standalone/dashboard/dash_bloc.h"
#include "standalone_screens/dashboard/dash_body.h"
#include "standalone_screens/dashboard/dash_top.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/my_responsive.h"

namespace velmora::standalone {

namespace {

// Builds the dashboard page, a header over a scrolling body, around one DashBloc created with the
// page and closed in its destructor. MyResponsive calls a builder that makes a new layout only
// when the xs class is entered or left. Header and body are replaced at such a switch while the
// bloc carries over, so top() and body() search the current content at each call.
const Logger& pageLogger() {
    static const Logger logger(loggerName15(QStringLiteral("DashPage")));
    return logger;
}

// The header over the scrolling body; the small layout's header is 40 taller (its top margin).
QWidget* buildLayout(const std::shared_ptr<DashBloc>& bloc, bool small) {
    auto* page = new QWidget;
    page->setObjectName(small ? QStringLiteral("DashSmall") : QStringLiteral("DashLarge"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#DashSmall, #DashLarge { background: white; }"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DashTop(bloc, small));
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("DashScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so the cards reflow and only vertical scrolling is
    // offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new DashBody(bloc, small));
    scroll->viewport()->setAutoFillBackground(true);
    QPalette white = scroll->viewport()->palette();
    white.setColor(QPalette::Window, Qt::white);
    scroll->viewport()->setPalette(white);
    layout->addWidget(scroll, 1);
    return page;
}

}  // namespace

DashPage::DashPage(QWidget* parent) : QWidget(parent), _bloc(std::make_shared<DashBloc>()) {
    setObjectName(QStringLiteral("DashPage"));
    VLOG_FINE(pageLogger(), QStringLiteral("BUILDING.BLOC..."));
    // The menus are rebuilt for the page with the current key.
    _bloc->add<DashChangeEvent>(Signer::instance().settings().dashKey);
    // Shared so that the builder remembers its last choice between calls. It starts empty, which
    // equals neither true nor false, so the first call builds. Going from one larger class to
    // another compares false with false and reuses the content; going to xs compares false with
    // true and builds anew.
    auto smallBuilt = std::make_shared<std::optional<bool>>();
    _responsive = new MyResponsive([this, smallBuilt](QWidget*, QSize, MyScreenMediaType type) -> QWidget* {
        const bool small = type == MyScreenMediaType::xs;
        // A change between the larger classes keeps the layout.
        if (*smallBuilt == small && _responsive && _responsive->content()) return _responsive->content();
        *smallBuilt = small;
        return buildLayout(_bloc, small);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The provider wraps the responsive content so that lookupBloc, called from a card deep
    // inside, can find this page's bloc.
    layout->addWidget(new BlocProviderBase(_bloc, {}, _responsive));
}

DashPage::~DashPage() {
    // Runs before Qt deletes the child widgets. DashBody holds its own shared pointer, so the bloc
    // object is still there, already closed, while the body is torn down.
    _bloc->close();
}

DashTop* DashPage::top() const {
    // Null while no content is built. The pointer holds only until the next layout switch, so it
    // should not be stored.
    return _responsive->content() ? _responsive->content()->findChild<DashTop*>() : nullptr;
}

DashBody* DashPage::body() const {
    return _responsive->content() ? _responsive->content()->findChild<DashBody*>() : nullptr;
}

// Nothing is built here: the page is made when the returned function is called. The customer code
// is only logged and does not affect the route.
CustomPageRoute DashPage::route() {
    const std::optional<QString>& code = GlobalSettings::instance().customerCode;
    VLOG_FINE(pageLogger(), QStringLiteral("ROUTING ") + code.value_or(QStringLiteral("null")));
    return {[] { return new DashPage; }, QStringLiteral("DashPage")};
}

}  // namespace velmora::standalone
