// The generator's timing figures: a wait must sleep, not spin; short waits must end on time; a whole run at
// half-interval 0 must cost little beyond its draw pauses. One line per figure, with its target.
#include "console/Console.h"
#include "generator/EventCatalogue.h"
#include "generator/Form7.h"
#include "platform/HookStarter.h"
#include "platform/Random.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class NoHooks : public HookStarter {
public:
    void Start(const QString&) override {}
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

bool Line(const char* figure, double value, const char* unit, double target) {
    const bool met = value <= target;
    std::printf("%-62s %10.4f %-3s (target: at most %g) %s\n", figure, value, unit, target, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/z/resource"));
    QDir().mkpath(dir.path() + QStringLiteral("/work"));
    QDir::setCurrent(dir.path() + QStringLiteral("/work"));

    NoHooks hooks;
    CountingRandom random;
    Services services;
    services.drives = Drives(dir.path() + QStringLiteral("/z"), dir.path() + QStringLiteral("/c"));
    services.hooks = &hooks;
    services.random = &random;
    services.catalogue = &EventCatalogue::Standard();
    services.warn = [](const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); };
    services.report = [](const PlatformError& error) {
        std::fprintf(stderr, "%s\n", error.Report().toLocal8Bit().constData());
    };
    services.quit = [](int) {};
    Console console(std::move(services));
    Form7& form = console.form7();
    Console::Show(form);
    QCoreApplication::processEvents();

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

    form.Text1->setText(QStringLiteral("0"));
    const auto runStart = Clock::now();
    form.Command2->click();
    const double runSeconds = Seconds(Clock::now() - runStart);
    std::printf("%-62s %10d\n", "draw attempts in a whole run at half-interval 0", random.attempts);
    met &= Line("whole run at half-interval 0 / (attempts x 5 ms)", runSeconds / (random.attempts * 0.005), "", 1.2);

    return met ? 0 : 1;
}
