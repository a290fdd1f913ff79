// Program entry: brings up the window system and hands over to the start sequence.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setMinimumSize(1200, 800);
    window.show();
    return application.exec();
}
