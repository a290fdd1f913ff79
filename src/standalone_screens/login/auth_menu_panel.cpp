// Login menu panel.
#include "standalone_screens/login/auth_menu_panel.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "core/brand/brand_image.h"
#include "standalone/login/auth_bloc.h"
#include "standalone_screens/login/login_hooks.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/widgets/my_text.h"

namespace velmora::standalone {

namespace {

// Strips one leading "./" so the path matches the form the image lookup takes: "./images/a.png"
// becomes "images/a.png", while "images/a.png" passes unchanged.
QString assetPath(const QString& image) {
    return image.startsWith(QLatin1String("./")) ? image.mid(2) : image;
}

QWidget* itemRow(const AuthMenuStruct& entry, QPointer<QWidget> context, std::function<void()> onChosen) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // An icon wins over an image when an entry has both; with neither, the row holds the label
    // alone.
    if (entry.icon) {
        row->addWidget(new MyIcon(*entry.icon, 24, entry.color()));
    } else if (entry.image) {
        // A picture the brand does not ship is left out; the label still says what the entry is.
        const QString path = assetPath(*entry.image);
        if (!BrandImage::pixmap(path).isNull()) row->addWidget(new MyImage(path, 18, 14));
    }
    // Stretch 1 hands the label all the width the picture leaves.
    row->addWidget(
        MyText::bodyMedium(entry.label, {.fontWeight = 500, .color = entry.color(), .maxLines = 1}), 1);
    // Only this local colour is made faint: alpha 20 of 255 is about 8 percent.
    QColor splash = entry.splashColor();
    splash.setAlpha(20);
    // The press comes after this function has returned, so the handler holds its own copies of
    // event and key instead of the reference to the entry.
    const std::shared_ptr<const DashEvent> event = entry.event;
    const QString key = entry.key;
    auto* button = new MyButton({.buttonType = MyButtonType::outlined,
                                 .onPressed =
                                     [context, onChosen = std::move(onChosen), event, key] {
                                         if (onChosen) onChosen();
                                         // The context is tested after onChosen has run, because
                                         // closing the popup may destroy widgets; the QPointer
                                         // then reads as null and the event is dropped.
                                         if (!event || !context || !isLoginMenuKey(key)) return;
                                         if (auto bloc = lookupBloc<AuthBloc>(context)) bloc->add(event);
                                     },
                                 .borderRadiusAll = 4,
                                 .backgroundColor = entry.backgroundColor(),
                                 .splashColor = splash,
                                 .child = content});
    button->setObjectName(QStringLiteral("AuthMenuItem:") + entry.key);
    button->setAccessibleName(entry.label);
    return button;
}

}  // namespace

// Exact, case-sensitive match. A login entry whose key is not in this list still closes the popup,
// but its event is not sent.
bool isLoginMenuKey(const QString& key) {
    static const QStringList keys{QStringLiteral("auth.it"), QStringLiteral("auth.en"),
                                  QStringLiteral("settings"), QStringLiteral("support"),
                                  QStringLiteral("guide")};
    return keys.contains(key);
}

// Returns a panel without a parent, so the caller must place it or delete it. An empty list gives
// an empty panel of the given width.
QWidget* authMenu(QWidget* context, const QList<AuthMenuStruct>& entries, std::function<void()> onChosen,
                  int width) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("AuthMenuPanel"));
    panel->setFixedWidth(width);
    // Without this a plain child widget would not paint the white Window colour set below.
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QPointer<QWidget> from(context);
    for (const AuthMenuStruct& entry : entries) {
        switch (entry.type) {
            case AuthMenuStructType::title:
                column->addWidget(MyText::bodyMedium(entry.label, {.maxLines = 1}));
                break;
            case AuthMenuStructType::divider: {
                auto* line = new QFrame;
                line->setFrameShape(QFrame::HLine);
                line->setFixedHeight(20);
                line->setLineWidth(1);
                column->addWidget(line);
                break;
            }
            case AuthMenuStructType::item:
                // The callback is copied, not moved: a move would leave the rows after the first
                // item with an empty one.
                column->addWidget(itemRow(entry, from, onChosen));
                break;
        }
    }
    return panel;
}

void installLoginMenu() {
    AuthMenus::instance();
    // The list is read at each call, so a panel opened after the model was rebuilt shows the new
    // entries.
    LoginHooks::menuPanel = [](QWidget* context, std::function<void()> closeMenu) {
        return authMenu(context, AuthMenus::instance().menu, std::move(closeMenu), 180);
    };
}

}  // namespace velmora::standalone
