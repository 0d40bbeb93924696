// SPDX-License-Identifier: GPL-3.0-or-later
// Opens each of the console's twelve windows in turn on a throw-away demo game and saves a PNG of each into the
// folder given as the only argument. Run it under a real X server (scripts/screenshots.sh uses Xvfb).
#include "console/ConsoleWindows.h"
#include "console/Form1.h"
#include "console/Form10.h"
#include "console/Form2.h"
#include "console/Form5.h"
#include "console/Form8.h"
#include "console/Form9.h"
#include "files/SlotFile.h"
#include "files/TeamFile.h"
#include "game/EventCatalogue.h"
#include "generator/ContinueForm.h"
#include "generator/Form11.h"
#include "generator/Form12.h"
#include "generator/Form7.h"
#include "journal/SqliteJournal.h"
#include "monitor/ClassView.h"
#include "monitor/MonitorFeed.h"
#include "monitor/MonitorWindow.h"
#include "monitor/PriceChart.h"
#include "newgame/DemoGame.h"
#include "platform/HookStarter.h"
#include "platform/Random.h"
#include "setup/Form3.h"
#include "setup/Form4.h"
#include "setup/Form6.h"
#include "ui/FormKit.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <cstdio>

namespace {

// Plays two throw-away games in temporary folders and grabs their windows as PNG files. main
// builds a console on the first game, prepares each form and passes it to Save, then calls
// SaveMonitor, which plays a second game with a journal and pictures the monitor from inside its
// fifteenth hook. Both games use the process's current folder, so it is set before either console
// is built. A failed picture does not stop the others; the results are gathered in one flag that
// decides the exit status. No hook script is run: NoHooks ignores the request, and the second game
// hands it to a lambda.
class NoHooks : public HookStarter {
public:
    void Start(const QString&) override {}
};

// The name is given without its extension, and the ".png" added here also tells Qt which format to
// write. Returns false when the file cannot be written, for example in a missing folder.
bool Save(QWidget& window, const QString& folder, const char* name) {
    Console::Show(window);
    // qWait keeps the event loop running, so the window gets its show, layout and paint events
    // before it is grabbed; a plain sleep would hold them back.
    QTest::qWait(300);
    const QString path = QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png"));
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", path.toLocal8Bit().constData());
    return saved;
}

// A game of the demo played by the console's own run with its journal, 14 events in, as the game master sees it.
// The run is fast; the journal's times are then spread two minutes an event apart, as at the recommended pace.
bool SaveMonitor(const QString& out) {
    QTemporaryDir folder;
    const QString work = DemoGame::Create(folder.path());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work);
    const Drives drives(folder.path() + QStringLiteral("/z"), folder.path() + QStringLiteral("/c"));
    // Settings of this game alone, as an installation has them: the check reads them.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path() + QStringLiteral("/config"));
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("torvalen"),
                           QStringLiteral("console"));
        settings.setValue(QStringLiteral("DriveZ"), folder.path() + QStringLiteral("/z"));
        settings.setValue(QStringLiteral("DriveC"), folder.path() + QStringLiteral("/c"));
        settings.setValue(QStringLiteral("AdminLogin"), QStringLiteral("admin"));
    }
    std::vector<double> starting(17, 40);
    starting[0] = 100000;
    WriteSlots(SlotFile::kStartingQuantitiesFile, SlotFile::kStartingBase, ResourceKind::Money, kLastGood, starting);
    // Teams that have traded apart, so that the class view's ranking has places to show (two of them tied).
    const std::vector<std::pair<const char*, std::vector<double>>> teams = {
        {"Альфа", {64000, 500, 0, 300}},
        {"Бета", {91000, 0, 200}},
        {"Гамма", {100000}},
        {"Дельта", {52000, 0, 0, 0, 0, 25}},
        {"Эпсилон", {100000}},
        {"Северное сияние", {87500, 120, 80}},
        {"Юные биржевики 7 «Б» класса", {99000, 40}}};
    for (const auto& [name, held] : teams) {
        std::vector<double> values(17, 0);
        std::copy(held.begin(), held.end(), values.begin());
        TeamFile::Write(drives, QString::fromUtf8(name), QStringLiteral("12345"), values);
    }
    bool ok = true;
    {
        SqliteJournal journal(SqliteJournal::kFileName, {});
        class Order : public RandomSource {
        public:
            void Reseed() override {}
            double Fraction() override { return (order_[next_++ % order_.size()] + 0.5) / 30.0; }

        private:
            std::vector<int> order_ = {17, 3,  26, 9,  28, 21, 5,  12, 1,  24, 8,  15, 29, 6, 19,
                                       11, 25, 2,  14, 22, 7,  27, 10, 16, 4,  20, 23, 18, 13};
            std::size_t next_ = 0;
        } order;
        std::unique_ptr<MonitorWindow> monitor;
        std::unique_ptr<MonitorFeed> feed;
        class Hooks : public HookStarter {
        public:
            std::function<void(const QString&)> started;
            void Start(const QString& path) override { started(path); }
        } hooks;
        ConsoleWindows console(Services{drives, &hooks, &order, &EventCatalogue::Standard(), [](const QString&) {},
                                        [](const PlatformError&) {}, [](int) {}, &journal});
        int events = 0;
        hooks.started = [&](const QString&) {
            if (++events != 15)
                return;
            // Stopped here: the journal's times spread as a game at half-interval 120 has them, and this process
            // holding its lock, as the console does during a game.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("screens"));
            db.setDatabaseName(SqliteJournal::kFileName);
            db.open();
            // The 15th event's headline is about to go out: its hook started 40 s ago.
            const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-14 * 240 - 40);
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT slot FROM event ORDER BY slot"));
            QList<int> order;
            while (query.next())
                order << query.value(0).toInt();
            const auto at = [&](int seconds) { return start.addSecs(seconds).toString(Qt::ISODateWithMs); };
            for (int i = 0; i < order.size(); ++i) {
                QSqlQuery update(db);
                update.prepare(QStringLiteral(
                    "UPDATE event SET hook_begun = ?, board_written = CASE WHEN board_written IS NULL THEN NULL ELSE ? "
                    "END, market_computed = CASE WHEN market_computed IS NULL THEN NULL ELSE ? END, "
                    "quantities_written = CASE WHEN quantities_written IS NULL THEN NULL ELSE ? END, "
                    "market_done = CASE WHEN market_done IS NULL THEN NULL ELSE ? END WHERE slot = ?"));
                const int t = i * 240;
                for (const QString& time : {at(t), at(t), at(t + 120), at(t + 120), at(t + 120)})
                    update.addBindValue(time);
                update.addBindValue(order[i]);
                update.exec();
            }
            QSqlQuery(db).exec(QStringLiteral("UPDATE game SET started = '%1'").arg(at(-5)));
            QSqlQuery(db).exec(QStringLiteral("UPDATE run SET started = '%1', half_interval = 120").arg(at(-5)));
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("screens"));

            feed = std::make_unique<MonitorFeed>(Monitor::Sources{drives, work});
            feed->Poll();
            monitor = std::make_unique<MonitorWindow>(*feed, EventCatalogue::Standard());
            // At its own default size, as the game master first sees it.
            monitor->Tabs->setCurrentIndex(0);
            ok &= Save(*monitor, out, "monitor-game");
            monitor->Tabs->setCurrentIndex(1);
            monitor->Chart->SetShownGoods(
                {ResourceKind::Petrol, ResourceKind::Grain, ResourceKind::Coal, ResourceKind::MotorVehicles});
            ok &= Save(*monitor, out, "monitor-market");
            monitor->Tabs->setCurrentIndex(4);
            monitor->Check->click();
            ok &= Save(*monitor, out, "monitor-check");
            monitor->ClassButton->click();
            // The class view as a projector of each kind shows it.
            for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
                monitor->Class()->resize(size);
                const QByteArray name =
                    QStringLiteral("monitor-class-%1x%2").arg(size.width()).arg(size.height()).toLatin1();
                ok &= Save(*monitor->Class(), out, name.constData());
            }
            console.End(0);
        };
        Console::Show(console.form7());
        console.form7().Text1->setText(QStringLiteral("0"));
        console.form7().Command2->click();
        monitor.reset();
        feed.reset();
    }
    QDir::setCurrent(previous);
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: torvalen-screens OUTPUT-FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    QTemporaryDir game;
    const QString work = DemoGame::Create(game.path());
    QDir::setCurrent(work);
    const Drives drives(game.path() + QStringLiteral("/z"), game.path() + QStringLiteral("/c"));
    NoHooks hooks;
    ClockSeededRandom random;
    ConsoleWindows console(Services{drives, &hooks, &random, &EventCatalogue::Standard(), [](const QString&) {},
                                    [](const PlatformError&) {}, [](int) {}});
    for (const char* team : {"Альфа", "Бета", "Гамма"})
        TeamFile::Register(drives, QString::fromUtf8(team), QStringLiteral("12345"));

    bool ok = true;
    Form1& login = console.form1();
    login.Text1->setText(QStringLiteral("admin"));
    login.Text2->setText(QStringLiteral("secret"));
    ok &= Save(login, out, "form1-login");
    ok &= Save(console.form2(), out, "form2-menu");
    ok &= Save(console.form3(), out, "form3-team-registration");
    Form4& quantities = console.form4();
    quantities.Command3->click();
    ok &= Save(quantities, out, "form4-starting-quantities");
    Form5& teams = console.form5();
    teams.Command3->click();
    ok &= Save(teams, out, "form5-team-information");
    ok &= Save(console.form6(), out, "form6-team-reset");
    Form7& generator = console.form7();
    generator.Text1->setText(QStringLiteral("120"));
    ok &= Save(generator, out, "form7-generator");
    ok &= Save(console.form8(), out, "form8-password-change");
    ok &= Save(console.form9(), out, "form9-bad-confirmation");
    ok &= Save(console.form10(), out, "form10-wrong-password");
    ok &= Save(console.form11(), out, "form11-progress");
    ok &= Save(console.form12(), out, "form12-end-of-game");

    // The question before an interrupted game goes on, as a game of 12 events stopped by a crash leaves it.
    RunJournal::Game stopped;
    stopped.performed = 12;
    stopped.lastHeadline = EventCatalogue::Standard().Find(21)->headline;
    stopped.started = QDateTime(QDate(2026, 12, 21), QTime(9, 5, 12));
    stopped.lastRecord = QDateTime(QDate(2026, 12, 21), QTime(9, 52, 40));
    ContinueForm question;
    question.Offer(stopped, [](bool) {});
    ok &= Save(question, out, "continue-game");
    ok &= SaveMonitor(out);
    return ok ? 0 : 1;
}
