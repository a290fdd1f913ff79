// Error body of the process interface.
#include "process_screens/signing_page/signing_body_error.h"

#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/platform/browser_opener.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/app_bloc.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/custom_tooltip.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_container.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/widgets/my_spacing.h"
#include "viewkit/widgets/my_text.h"

namespace velmora::process {

namespace {

// The error line's tooltips open 100 to the right of and 5 below their control.
const QMargins kTooltipMargin(100, 5, 0, 0);

// The logger is made on first use and shared by all error bodies.
const Logger& bodyLogger() {
    static const Logger logger(QStringLiteral("SigningBodyErr"));
    return logger;
}

}  // namespace

// Joins the recorded code and sub-code with the text translated for the code alone: code "A" with
// sub-code "B" gives "[A-B]: " followed by the translation of "v3.error.A". The sub-code never
// enters the translation key, so it may be free text.
QString SigningBodyError::errorLine() {
    const SignerBean& bean = SignerBean::instance();
    return QStringLiteral("[") + bean.errorCode + QStringLiteral("-") + bean.errorSubCode +
           QStringLiteral("]: ") + LocaleService::translate(QStringLiteral("v3.error.") + bean.errorCode);
}

QString SigningBodyError::errorTooltip() {
    // The sub-code may be an exception's message: shown as text, never as markup.
    return QStringLiteral("<p style=\"color:#761805; font-size:14pt; font-weight:400; line-height:150%;\">") +
           errorLine().toHtmlEscaped() + QStringLiteral("</p>");
}

QString SigningBodyError::returnAddress() {
    return SignerBean::instance().failureAddress();
}

// Builds the widgets with empty texts and leaves texts, tooltips and the button's visibility to
// `applyState()`, so the first display and later refreshes take the same path.
SigningBodyError::SigningBodyError(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SigningBodyError"));
    const QColor blue = QColor::fromRgba(palette::kBlue);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // Together with the stretch at the end of the column, this centres the content vertically at
    // any height of the card.
    column->addStretch();
    column->addWidget(new MyImage(BrandImage::instance().wextorLogoBig, 300, 71), 0, Qt::AlignHCenter);
    column->addWidget(MySpacing::height(20));

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    _title =
        new MyText(QString(), MyTextType::titleLarge, {.fontWeight = 600, .color = blue, .fontSize = 20});
    _title->setObjectName(QStringLiteral("ErrorTitle"));
    // The icon only carries the error line's tooltip; pressing it does nothing.
    _warning = new MyIcon(BrandImage::instance().iconAlert, 34, QColor::fromRgba(palette::kBrownRed));
    _warning->setObjectName(QStringLiteral("ErrorWarning"));
    _warning->setCursor(Qt::PointingHandCursor);
    // The stretches on both sides keep the title and its icon together in the middle of the row.
    titleRow->addStretch();
    titleRow->addWidget(_title);
    titleRow->addWidget(_warning);
    titleRow->addStretch();
    column->addLayout(titleRow);
    // The recorded error, coded, as the tooltips tell it: readable without a pointer.
    _line = new MyText(QString(), MyTextType::bodyMedium,
                       {.fontWeight = 400,
                        .color = QColor::fromRgba(palette::kBrownRed),
                        .fontSize = 14,
                        .textAlign = Qt::AlignHCenter | Qt::AlignVCenter,
                        .softWrap = true});
    _line->setObjectName(QStringLiteral("ErrorLine"));
    // Lets the user select the error text with the mouse, for instance to copy it.
    _line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Across the card, wrapped and centred: a long sub-code (an exception's text) shows whole.
    _line->setContentsMargins(40, 0, 40, 0);
    column->addWidget(MySpacing::height(8));
    column->addWidget(_line);
    // The tooltips that repeat it keep clear of it.
    CustomTooltip::keepClearOf(_warning, _line);
    column->addWidget(MySpacing::height(20));

    _returnLabel = new MyText(QString(), MyTextType::titleLarge,
                              {.color = QColor(Qt::white), .fontSize = 20, .maxLines = 1});
    QColor splash = QColor::fromRgba(palette::kGreen);
    splash.setAlpha(90);
    // The handler reads `_address` when the button is pressed, so it uses the address of the
    // latest `applyState()` and not the one known while the button was made.
    _return = new MyButton({.onPressed = [this] { returnExternal(); },
                            .padding = QMarginsF(24, 10, 24, 10),
                            .backgroundColor = blue,
                            .splashColor = splash,
                            .child = _returnLabel});
    _return->setObjectName(QStringLiteral("ErrorReturn"));
    CustomTooltip::keepClearOf(_return, _line);
    column->addWidget(_return, 0, Qt::AlignHCenter);
    column->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MyCard(
        {.child = body, .color = QColor(Qt::white), .borderRadiusAll = 10, .shadow = MyShadow(0)}));
    // Has to come last, since it writes to the title, line, icon, label and button made above.
    applyState();
}

// Reads the error and the return address afresh on each call. The tooltip is built once and given
// to both the icon and the button, so the two show the same text as the line between them.
void SigningBodyError::applyState() {
    const QString tooltip = errorTooltip();
    _title->setContent(LocaleService::translate(QStringLiteral("v3.error.redirect.entry")));
    _line->setContent(errorLine());
    velmora::customTooltipPlus(kTooltipMargin, tooltip, _warning);
    _returnLabel->setContent(LocaleService::translate(QStringLiteral("v3.error.redirect.entry.btm")));
    velmora::customTooltipPlus(kTooltipMargin, tooltip, _return);
    const QString address = returnAddress();
    // An empty address is ruled out before the opener is asked. Strict parsing makes a malformed
    // address an invalid URL, where QUrl's default tolerant mode would try to repair it.
    const bool openable = !address.isEmpty() && BrowserOpener::isOpenable(QUrl(address, QUrl::StrictMode));
    if (!address.isEmpty() && !openable && address != _address)
        VLOG_INFO(bodyLogger(), QStringLiteral("ERR.BODY.RETURN|NOT.OPENABLE"));
    // `_address` holds either an address that passed the check or nothing. The button is visible
    // in just the first case, so a rejected address can neither be pressed nor sent.
    _address = openable ? address : QString();
    _return->setVisible(openable);
}

void SigningBodyError::returnExternal() {
    // Repeats the condition under which the button is hidden, so a call from elsewhere sends no
    // event without an address.
    if (_address.isEmpty()) return;
    // The request goes to the application's controller, not to the page's signing controller.
    // Without one around this widget, the press is only logged.
    if (auto bloc = lookupBloc<AppBloc>(this)) {
        bloc->add<OnReturnExternalEvent>(_address);
    } else {
        VLOG_INFO(bodyLogger(), QStringLiteral("ERR.BODY.RETURN|NO.CONTROLLER"));
    }
}

}  // namespace velmora::process
