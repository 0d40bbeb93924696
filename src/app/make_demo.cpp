// SPDX-License-Identifier: GPL-3.0-or-later
// Prepares the demo game when the console has no settings yet, and prints the working directory to start in.
#include "demo/DemoGame.h"
#include "platform/PlatformError.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("torvalen"));
    QCoreApplication::setApplicationName(QStringLiteral("console"));
    try {
        std::printf("%s\n", DemoGame::Ensure().toLocal8Bit().constData());
    } catch (const PlatformError& error) {
        std::fprintf(stderr, "%s\n", error.Report().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
