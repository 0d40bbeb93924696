// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a window's start: the smallest Qt Widgets program that shows a window, measured beside the console
// and the monitor. With --label the window holds one Cyrillic label in the console's face and size (Liberation Sans,
// which stands in for the designs' MS Sans Serif, at 11 px), so that what text itself costs is seen apart; with
// --size WxH it is as large as the window it stands beside (a larger frame costs more to fill and to send).
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    bool label = false;
    int width = 320, height = 240;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--label") == 0)
            label = true;
        else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
                 std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2)
            ++i;
    }
    QApplication app(argc, argv);
    QWidget window;
    window.resize(width, height);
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
