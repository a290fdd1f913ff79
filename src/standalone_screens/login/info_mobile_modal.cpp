// Information dialog about the user id.
#include "standalone_screens/login/info_mobile_modal.h"

#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "core/app/app_engine.h"
#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "standalone/login/auth_bloc.h"
#include "viewkit/widgets/modal_keys.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_container.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::standalone {

namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("InfoMobileModal  "));
    return l;
}

MyText* line(const QString& text, std::optional<int> maxLines = {}) {
    return MyText::bodyMedium(text, {.textAlign = Qt::AlignCenter, .maxLines = maxLines, .softWrap = true});
}

// Only web addresses become links; any other text is shown as it stands.
bool isWebAddress(const QString& text) {
    // Text without a scheme parses as a path with an empty host and is refused, as are other
    // schemes. QUrl lowercases the scheme, so "HTTPS" passes too.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

}  // namespace

InfoMobileModal::InfoMobileModal(std::shared_ptr<AuthBloc> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("InfoMobileModal"));
    // An explicit hide keeps the dialog from appearing together with its parent before the state
    // asks for it.
    hide();
    // Refers to the close button by object name, as the button does not exist until open() makes
    // it; the two names must stay equal.
    ModalKeys::attach(this, {QStringLiteral("InfoMobileModalClose")});
    _applier = new StateApplier(
        _bloc.get(), [this] { applyState(); }, this);
    _applier->applyNow();
}

// Rebuilds instead of updating: the old card is dropped first, so repeated states with the status
// show do not pile up cards.
void InfoMobileModal::applyState() {
    const auto state = _bloc->state();
    // This is the class's own close(), which hides QWidget::close().
    close();
    if (state->infoModalStatus != InfoModalStatus::show) return;
    VLOG_FINE(logger(), QStringLiteral("INFO.MOBILE.MODAL  ") + state->name());
    open();
}

// Trims the part, as the text around "||" may carry spaces, then returns a button for a web
// address or a plain line for anything else. The press only sends an event to the controller.
QWidget* InfoMobileModal::link(const QString& address) {
    const QString shown = address.trimmed();
    if (!isWebAddress(shown)) return line(shown);
    auto* button =
        new MyButton({.buttonType = MyButtonType::text,
                      .onPressed = [this, shown] { _bloc->add<OnOpenBrowserPage>(shown); },
                      .child = MyText::bodyMedium(
                          shown, {.fontWeight = 700, .color = QColor::fromRgba(palette::kGreen)})});
    button->setObjectName(QStringLiteral("InfoMobileLink"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Expects close() to have run, because _card is overwritten without deleting an earlier one.
void InfoMobileModal::open() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The button does not close the dialog itself: it sends the event, and applyState hides the
    // dialog once the status is no longer show.
    auto* closeButton = new MyButton(
        {.buttonType = MyButtonType::text,
         .onPressed = [this] { _bloc->add<OnInfoMobileModalClosingEvent>(); },
         .child = new MyIcon(BrandImage::instance().iconClose, 24, QColor::fromRgba(palette::kBlue))});
    closeButton->setObjectName(QStringLiteral("InfoMobileModalClose"));
    closeButton->setAccessibleName(QStringLiteral("close"));
    column->addWidget(closeButton, 0, Qt::AlignRight);
    if (AppEngine::instance().brandIsRondel()) {
        // The parts alternate between text and link. Short texts are padded to four so the indexes
        // below stay valid: "A||B" gives "A", "B" and two empty strings. Parts after the fourth
        // are not shown.
        _parts = LocaleService::translate(QStringLiteral("onboard.login.userid.mobile"))
                     .split(QStringLiteral("||"));
        while (_parts.size() < 4) _parts.append(QString());
        column->addWidget(line(_parts[0], 2), 0, Qt::AlignHCenter);
        column->addWidget(link(_parts[1]), 0, Qt::AlignHCenter);
        column->addWidget(line(_parts[2].trimmed()), 0, Qt::AlignHCenter);
        column->addWidget(link(_parts[3]), 0, Qt::AlignHCenter);
    } else {
        _parts = {LocaleService::translate(QStringLiteral("onboard.login.userid"))};
        column->addWidget(line(_parts[0], 2), 0, Qt::AlignHCenter);
    }
    // The card is a direct child outside any layout, so place() has to set its geometry.
    _card = new MyCard({.child = content,
                        .padding = QMarginsF(16, 8, 16, 16),
                        .color = QColor(Qt::white),
                        .borderRadiusAll = 10,
                        .bordered = true,
                        .border = MyBorder{2, QColor::fromRgba(palette::kGreen)}},
                       this);
    _card->setObjectName(QStringLiteral("InfoMobileModalCard"));
    place();
    // A child made after its parent was shown stays hidden until it is shown itself; placing it
    // first avoids a jump.
    _card->show();
    show();
    raise();
}

void InfoMobileModal::close() {
    // Deleted later because this can be reached from a press on the card's own button. Clearing
    // the pointer keeps place() away from the dying card, and hide() takes it off the screen
    // meanwhile.
    if (_card) _card->deleteLater();
    _card = nullptr;
    _parts.clear();
    hide();
}

// Centres the card, at most 600 wide and never larger than the dialog. In an 800 by 500 dialog a
// card with a height hint of 220 lands at 100, 140; in one 400 wide it fills the width from 0.
void InfoMobileModal::place() {
    if (!_card) return;
    const int width = std::min(600, rect().width());
    const int height = std::min(rect().height(), _card->sizeHint().height());
    _card->setGeometry((rect().width() - width) / 2, (rect().height() - height) / 2, width, height);
}

void InfoMobileModal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the card centred as the window changes; without an open card this does nothing.
    place();
}

void InfoMobileModal::paintEvent(QPaintEvent*) {
    // The veil is painted on the dialog itself, so the card, being a child, is drawn above it.
    paintVeil(this, palette::kLightGrey, 0.4);
}

}  // namespace velmora::standalone
