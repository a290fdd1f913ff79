// The program's window.
#include "viewkit/window/app_window.h"

#include <QCoreApplication>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "viewkit/theme/app_theme.h"

namespace velmora {

AppWindow::AppWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    // The pages' own background while the first page lays out, never the platform's black.
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgba(ShellTheme::background));
    setPalette(background);
    setAutoFillBackground(true);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    fitToScreen();
}

QSize AppWindow::minimumSizeFor(const QSize& room) {
    if (room.isEmpty()) return kSize;
    return kSize.boundedTo(room);
}

void AppWindow::open(QWidget* root) {
    _root = root;
    layout()->addWidget(root);
    fitToScreen();
    // 1200 x 800, or as much of it as the screen holds.
    resize(minimumSizeFor(room()));
    bringToFront();
    root->setFocus();
}

void AppWindow::endLikeClose(QWidget* window) {
    if (window && window->isVisible())
        window->close();
    else
        QCoreApplication::quit();
}

void AppWindow::bringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

QSize AppWindow::room() const {
    QScreen* current = screen();
    if (!current) return {};
    // The frame is known once the window is shown; before that the whole available area counts.
    const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    return current->availableGeometry().size() - frame;
}

void AppWindow::fitToScreen() {
    const QSize space = room();
    setMinimumSize(minimumSizeFor(space));
    // Sized before its frame was known, or moved to a smaller screen: the window shrinks into the room.
    if (!space.isEmpty() && !isMaximized() && !isFullScreen() &&
        (width() > space.width() || height() > space.height()))
        resize(size().boundedTo(space));
}

void AppWindow::followScreen(QScreen* screen) {
    if (screen == _followed) return;
    if (_followed) disconnect(_followed, nullptr, this, nullptr);
    _followed = screen;
    if (_followed) connect(_followed, &QScreen::availableGeometryChanged, this, [this] { fitToScreen(); });
    fitToScreen();
}

void AppWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWindow* window = windowHandle()) {
        connect(window, &QWindow::screenChanged, this, &AppWindow::followScreen, Qt::UniqueConnection);
        followScreen(window->screen());
    }
    fitToScreen();
}

}  // namespace velmora
