// Start-up failure page.
#include "v3/signing_pages/signing_failure_page.h"

#include <QVBoxLayout>

#include "brand/config/brand_color.h"
#include "brand/config/brand_image.h"
#include "helpers/utils/logger.h"
#include "helpers/widgets/my_container.h"
#include "helpers/widgets/my_image.h"
#include "helpers/widgets/my_spacing.h"
#include "helpers/widgets/my_text.h"
#include "v3/logic/signer_bean.h"

namespace velmora::process {

// Shows a failed start as a still page: a logo above one line of error text, centred in a card.
// The constructor takes the text from SignerBean through errorLine, so the codes must be recorded
// before the page is made; later changes do not reach it. With code "C002" and sub-code "01" the
// line reads "[C002-01]: ".
QString SigningFailurePage::errorLine() {
    const SignerBean& bean = SignerBean::instance();
    return QStringLiteral("[") + bean.errorCode + QStringLiteral("-") + bean.errorSubCode +
           QStringLiteral("]: ");
}

SigningFailurePage::SigningFailurePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SigningFailurePage"));
    static const Logger logger(QStringLiteral("SignFailurePage"));
    VLOG_FINE(logger, QStringLiteral("FINE dei GIOCHI....."));
    const BrandColor& colors = BrandColor::instance();
    // Without this a child widget leaves its background to its parent, and the Window colour set
    // below would not show.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(colors.pageBackground));
    setPalette(p);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // This stretch and the one after the text share the spare height equally, which holds logo and
    // text in the middle.
    column->addStretch();
    column->addWidget(new MyImage(BrandImage::instance().wextorLogoBig, 300, 71), 0, Qt::AlignHCenter);
    column->addWidget(MySpacing::height(20));
    column->addWidget(new MyText(errorLine(), MyTextType::bodyMedium,
                                 {.fontWeight = 400,
                                  .color = QColor::fromRgba(colors.errorPageText),
                                  .fontSize = 14,
                                  .textAlign = Qt::AlignCenter}),
                      0, Qt::AlignHCenter);
    column->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MyCard(
        {.child = body, .color = QColor(Qt::white), .borderRadiusAll = 10, .shadow = MyShadow(0)}));
}

CustomPageRoute SigningFailurePage::route() {
    return {[] { return new SigningFailurePage; }, QStringLiteral("SigningFailurePage")};
}

}  // namespace velmora::process
