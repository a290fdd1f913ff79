// The reference of the start-up benchmark: a bare Qt Widgets window (an empty widget of the program's
// first window size) shown as soon as the application object exists. The start-up probe is linked in the
// same way as into the program's copy.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(1024, 720);
    window.show();
    return application.exec();
}
