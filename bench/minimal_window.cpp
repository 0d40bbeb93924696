// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a window's start: the smallest Qt Widgets program that shows a window, measured beside the console
// and the monitor.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(320, 240);
    window.show();
    return QApplication::exec();
}
