// Opens each of the console's twelve windows in turn on a throw-away demo game and saves a PNG of each into the
// folder given as the only argument. Run it under a real X server (scripts/screenshots.sh uses Xvfb).
#include "console/Console.h"
#include "console/Form1.h"
#include "console/Form10.h"
#include "console/Form2.h"
#include "console/Form5.h"
#include "console/Form8.h"
#include "console/Form9.h"
#include "console/FormKit.h"
#include "demo/DemoGame.h"
#include "generator/EventCatalogue.h"
#include "generator/Form11.h"
#include "generator/Form12.h"
#include "generator/Form7.h"
#include "journal/ContinueForm.h"
#include "platform/HookStarter.h"
#include "platform/Random.h"
#include "setup/Form3.h"
#include "setup/Form4.h"
#include "setup/Form6.h"
#include "setup/TeamFile.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

class NoHooks : public HookStarter {
public:
    void Start(const QString&) override {}
};

bool Save(QWidget& window, const QString& folder, const char* name) {
    Console::Show(window);
    QTest::qWait(300);
    const QString path = QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png"));
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", path.toLocal8Bit().constData());
    return saved;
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
    Console console(Services{drives, &hooks, &random, &EventCatalogue::Standard(), [](const QString&) {},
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
    return ok ? 0 : 1;
}
