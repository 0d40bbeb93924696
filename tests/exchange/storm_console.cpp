// SPDX-License-Identifier: GPL-3.0-or-later
// A console's game in a process of its own, for the storm test to kill: the engine plays the standard game on the
// drives it is given at a long half-interval, without a journal, and prints "playing" once the drive's game range
// is its own. It is killed long before its game could end.
//
// storm_console Z C
#include "support/Support.h"

#include "game/EventCatalogue.h"
#include "game/GameEngine.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

class Sleeper : public Waiter {
public:
    void Wait(double seconds) override { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
};

class Playing : public GameObserver {
public:
    void Begun() override {}
    void DriveHeld(const QString&, qint64) override { Say("held"); }
    void DriveRefused(const QString&) override { Say("refused"); }
    void DriveUnmarked(const QString&) override { Say("unmarked"); }
    void Started(std::int16_t) override { Say("playing"); }
    void MarketHeld(qint64) override {}
    void DrawOver() override {}
    void GameOver() override {}

private:
    static void Say(const char* word) {
        std::printf("%s\n", word);
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: storm_console Z C\n");
        return 2;
    }
    const Drives drives(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    RecordingHookStarter hooks;
    ScriptedRandom random;
    random.Draw(InOrder());
    Sleeper waiter;
    Playing observer;
    GameEngine engine(drives, hooks, random, EventCatalogue::Standard(), nullptr, waiter, observer);
    try {
        engine.Play(600);
    } catch (const PlatformError& error) {
        std::fprintf(stderr, "%s\n", error.Report().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
