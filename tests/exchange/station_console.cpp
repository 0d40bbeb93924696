// SPDX-License-Identifier: GPL-3.0-or-later
// Stands for a console playing a game on the drive of a game folder that web_game prepared, for the station's
// browser test: it registers two teams, holds the drive's game range as a playing console does, and on a line of its
// standard input does what the console would:
//   step     a market step (good 1's quantity cut by 20 per cent, its price raised by its elasticity's share), under
//            the market range, quantities written before prices
//   release  the game ends: the game range is let go
//   take     the game goes on: the range is taken again
// It answers each line with one line, and ends at the end of its input.
//
// station_console FOLDER
#include "files/TeamFile.h"
#include "game/Market.h"
#include "platform/DriveLock.h"
#include "platform/Drives.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "station_console FOLDER\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const Drives drives(folder + QStringLiteral("/z"), folder + QStringLiteral("/c"));
    // «Альфа»: 1000 and 5 of each good; «Бета»: 500 and nothing else.
    std::vector<double> alfa(17, 5.0);
    alfa[0] = 1000;
    std::vector<double> beta(17, 0.0);
    beta[0] = 500;
    TeamFile::Write(drives, QStringLiteral("Альфа"), QStringLiteral("а1"), alfa);
    TeamFile::Write(drives, QStringLiteral("Бета"), QStringLiteral("б2"), beta);

    DriveLock lock(drives.File(GameFacts::kGameLockFile));
    if (lock.TakeRange(DriveLock::Range::Game) != DriveLock::Result::Taken)
        return 1;
    Say("playing");
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "step") {
            while (lock.TakeRange(DriveLock::Range::Market) == DriveLock::Result::Held)
                QThread::msleep(5);
            MarketTables tables;
            const Adjustment adjustment{Resource(1), 0.2, Cut};
            ApplyAdjustments(drives, tables, std::span(&adjustment, 1));
            lock.ReleaseRange(DriveLock::Range::Market);
            Say("stepped");
        } else if (line == "release") {
            lock.ReleaseRange(DriveLock::Range::Game);
            Say("released");
        } else if (line == "take") {
            Say(lock.TakeRange(DriveLock::Range::Game) == DriveLock::Result::Taken ? "taken" : "held");
        } else {
            Say("?");
        }
    }
    return 0;
}
