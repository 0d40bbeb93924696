// The generator's timing figures: a wait must sleep, not spin; short waits must end on time; a whole run at
// half-interval 0 must cost little beyond its draw pauses, with the hook scripts really started as well; one
// hook start must not hold the interface thread. One line per figure, with its target.
#include "console/Console.h"
#include "demo/DemoGame.h"
#include "generator/EventCatalogue.h"
#include "generator/Form7.h"
#include "platform/HookStarter.h"
#include "platform/Random.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kStarts = 300;

class NoHooks : public HookStarter {
public:
    void Start(const QString&) override {}
};

// The real starter, with its starts counted.
class CountingHooks : public HookStarter {
public:
    explicit CountingHooks(HookStarter& real) : real_(real) {}
    void Start(const QString& windowsPath) override {
        real_.Start(windowsPath);
        ++started;
    }
    int started = 0;

private:
    HookStarter& real_;
};

// The console's own random source, with the draw attempts counted.
class CountingRandom : public ClockSeededRandom {
public:
    void Reseed() override {
        ++attempts;
        ClockSeededRandom::Reseed();
    }
    int attempts = 0;
};

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool Line(const char* figure, double value, const char* unit, double target) {
    const bool met = value <= target;
    std::printf("%-62s %10.4f %-3s (target: at most %g) %s\n", figure, value, unit, target, met ? "met" : "MISSED");
    return met;
}

int failures = 0;

// A console on the demo game whose failures are counted and printed instead of shown.
std::unique_ptr<Console> MakeConsole(const Drives& drives, HookStarter& hooks, RandomSource& random) {
    Services services;
    services.drives = drives;
    services.hooks = &hooks;
    services.random = &random;
    services.catalogue = &EventCatalogue::Standard();
    services.warn = [](const QString& text) {
        ++failures;
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    };
    services.report = [](const PlatformError& error) {
        ++failures;
        std::fprintf(stderr, "%s\n", error.Report().toLocal8Bit().constData());
    };
    services.quit = [](int) {};
    auto console = std::make_unique<Console>(std::move(services));
    Console::Show(console->form7());
    QCoreApplication::processEvents();
    return console;
}

struct Runs {
    std::vector<double> ratios; // run time / (attempts x 5 ms)
    std::vector<double> attempts;
};

// Whole runs at half-interval 0, each started by the button as the administrator starts it.
Runs WholeRuns(Form7& form, CountingRandom& random) {
    Runs runs;
    for (int i = 0; i < kRuns; ++i) {
        const int before = random.attempts;
        form.Text1->setText(QStringLiteral("0"));
        const auto start = Clock::now();
        form.Command2->click();
        const double seconds = Seconds(Clock::now() - start);
        const int attempts = random.attempts - before;
        runs.ratios.push_back(seconds / (attempts * 0.005));
        runs.attempts.push_back(attempts);
        // The last scripts of the run end before the next one starts.
        form.Wait(0.3);
    }
    return runs;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A throw-away demo game with its own hook scripts, run from its working directory.
    QTemporaryDir dir;
    QDir::setCurrent(DemoGame::Create(dir.path()));
    const Drives drives(dir.path() + QStringLiteral("/z"), dir.path() + QStringLiteral("/c"));

    NoHooks noHooks;
    CountingRandom random;
    const auto console = MakeConsole(drives, noHooks, random);
    Form7& form = console->form7();

    bool met = true;

    const double cpuBefore = CpuSeconds();
    const auto wallBefore = Clock::now();
    form.Wait(2.0);
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = Seconds(Clock::now() - wallBefore);
    met &= Line("processor time per second of wall time in a 2 s wait", cpu / wall, "", 0.01);

    std::vector<double> overshoot;
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        form.Wait(0.005);
        overshoot.push_back((Seconds(Clock::now() - start) - 0.005) * 1000.0);
    }
    std::sort(overshoot.begin(), overshoot.end());
    met &= Line("median overshoot of 200 waits of 5 ms", overshoot[100], "ms", 1.0);
    std::printf("%-62s %10.4f ms\n", "  worst overshoot of the 200", overshoot.back());

    const Runs bare = WholeRuns(form, random);
    std::printf("%-62s %10.0f\n", "draw attempts in a whole run at half-interval 0 (median of 5)",
                Median(bare.attempts));
    met &= Line("whole run, no hook scripts / (attempts x 5 ms), median of 5", Median(bare.ratios), "", 1.2);

    ProcessHookStarter hooks(drives);
    CountingHooks counted(hooks);
    CountingRandom hookRandom;
    const auto hookConsole = MakeConsole(drives, counted, hookRandom);
    const Runs real = WholeRuns(hookConsole->form7(), hookRandom);
    met &= Line("whole run, demo hook scripts / (attempts x 5 ms), median of 5", Median(real.ratios), "", 1.15);
    // Each demo script notes its start in the demo log: they all really ran.
    const QString log = dir.path() + QStringLiteral("/hooks.log");
    int logged = 0;
    for (int i = 0; i < 100 && logged < counted.started; ++i) {
        hookConsole->form7().Wait(0.05);
        QFile file(log);
        logged = file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) : 0;
    }
    std::printf("%-62s %10d of %d started\n", "  demo hook scripts that noted their start", logged, counted.started);
    if (logged != counted.started)
        met = false;

    // One start of a script that does nothing, with a pause after it so that the starts do not pile up.
    const QString trivial = QStringLiteral("c:\\sobyt\\bench.bat");
    {
        QFile script(dir.path() + QStringLiteral("/c/sobyt/bench.bat"));
        if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\nexit 0\n") < 0) {
            std::fprintf(stderr, "cannot write %s\n", script.fileName().toLocal8Bit().constData());
            return 1;
        }
    }
    std::vector<double> starts;
    try {
        for (int i = 0; i < kStarts; ++i) {
            const auto start = Clock::now();
            hooks.Start(trivial);
            starts.push_back(Seconds(Clock::now() - start) * 1000.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } catch (const PlatformError& error) {
        std::fprintf(stderr, "%s\n", error.Report().toLocal8Bit().constData());
        return 1;
    }
    std::sort(starts.begin(), starts.end());
    met &= Line("median time of one hook start (300 starts)", starts[starts.size() / 2], "ms", 1.0);
    std::printf("%-62s %10.4f ms\n", "  slowest of the 300", starts.back());

    if (failures > 0) {
        std::printf("%d failure(s) reported during the runs\n", failures);
        met = false;
    }
    return met ? 0 : 1;
}
