// The yardstick for the start-up time: the least a Qt Widgets program does to put one window on
// the screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("minimal_window");
    window.resize(540, 359);
    window.show();
    return app.exec();
}
