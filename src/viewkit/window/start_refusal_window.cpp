// The window of a start that cannot run.
#include "viewkit/window/start_refusal_window.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_text.h"

namespace velmora {

StartRefusalWindow::StartRefusalWindow(const QString& title, const QString& reason, const QString& code,
                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("StartRefusalWindow"));
    setWindowTitle(title);
    setWindowIcon(BrandImage::icon(BrandImage::instance().pngIco32));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(palette::kWhite));
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(14);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto* logo = new QLabel;
    logo->setPixmap(BrandImage::pixmap(BrandImage::instance().pngIco32));
    heading->addWidget(logo, 0, Qt::AlignVCenter);
    auto* titleText = MyText::titleMedium(title, {.fontWeight = 600, .color = QColor(palette::kBlue)});
    titleText->setObjectName(QStringLiteral("StartRefusalTitle"));
    heading->addWidget(titleText, 1, Qt::AlignVCenter);
    layout->addLayout(heading);
    auto* reasonText = MyText::bodyMedium(reason + QStringLiteral(" [") + code + QLatin1Char(']'),
                                          {.color = QColor(palette::kNearBlack), .softWrap = true});
    reasonText->setObjectName(QStringLiteral("StartRefusalReason"));
    reasonText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(reasonText);

    auto* closeText = MyText::labelLarge(LocaleService::translate(QStringLiteral("btm.close")),
                                         {.fontWeight = 500, .color = QColor(palette::kWhite)});
    auto* close = new MyButton({.onPressed = [this] { reject(); },
                                .padding = QMarginsF(22, 10, 22, 10),
                                .borderRadiusAll = 4,
                                .backgroundColor = QColor(palette::kGreen),
                                .child = closeText});
    close->setObjectName(QStringLiteral("StartRefusalClose"));
    close->setAccessibleName(closeText->text());
    close->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(close, 0, Qt::AlignRight);
    _close = close;
    setFixedWidth(460);
}

void StartRefusalWindow::showInFront() {
    show();
    raise();
    activateWindow();
}

bool StartRefusalWindow::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // The program moves the keyboard to the button, so its focus mark shows: Return or Space closes.
    if (event->type() == QEvent::WindowActivate && _close) {
        _close->clearFocus();
        _close->setFocus(Qt::OtherFocusReason);
    }
    return handled;
}

}  // namespace velmora
