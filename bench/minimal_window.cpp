// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a window's start: the smallest Qt Widgets program that shows a window, measured beside the console
// and the monitor. With --label the window holds one Cyrillic label in the console's face and size (Liberation Sans,
// which stands in for the designs' MS Sans Serif, at 11 px), so that what text itself costs is seen apart.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[]) {
    const bool label = argc == 2 && std::strcmp(argv[1], "--label") == 0;
    QApplication app(argc, argv);
    QWidget window;
    window.resize(320, 240);
    if (label) {
        auto* text = new QLabel(QStringLiteral("Биржевая игра \"ТОРВАЛЕН\""), &window);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(11);
        text->setFont(font);
        text->move(20, 20);
    }
    window.show();
    return QApplication::exec();
}
