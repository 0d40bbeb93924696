// A whole game as an administrator plays it, through the windows only, with the real hook starter, real
// scripts and the console's own random draw; then every file the game shares is checked byte for byte.
#include "support/Support.h"

#include "console/AdminPasswordStore.h"
#include "console/Form1.h"
#include "console/Form10.h"
#include "console/Form2.h"
#include "console/Form5.h"
#include "console/Form8.h"
#include "demo/DemoGame.h"
#include "files/SlotFile.h"
#include "generator/EventCatalogue.h"
#include "generator/Form11.h"
#include "generator/Form12.h"
#include "generator/Form7.h"
#include "generator/Market.h"
#include "platform/Cp1251.h"
#include "setup/Form3.h"
#include "setup/Form4.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

void Type(QLineEdit* box, const QString& text) {
    box->setText(text);
}

QByteArray TeamBytes(const QByteArray& head, const std::vector<double>& values) {
    QByteArray bytes = head;
    bytes.resize(9, '\0');
    for (double value : values)
        bytes += DoubleBytes(value) + QByteArray(1, '\0');
    bytes.chop(1);
    return bytes;
}

QStringList WaitForLog(const QString& path, int lines) {
    QElapsedTimer clock;
    clock.start();
    QStringList names;
    while (clock.elapsed() < 15000) {
        names.clear();
        for (const QByteArray& line : ReadAll(path).split('\n'))
            if (!line.isEmpty())
                names << QString::fromUtf8(line.split(' ').first());
        if (names.size() >= lines)
            break;
        QTest::qWait(20);
    }
    return names;
}

} // namespace

class TestGame : public QObject {
    Q_OBJECT
private slots:
    void wholeGame();
};

void TestGame::wholeGame() {
    QLocale::setDefault(QLocale::c());
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("torvalen"),
                           QStringLiteral("console"));
        settings.setValue(QStringLiteral("AdminLogin"), QStringLiteral("admin"));
    }
    TempGame game;
    // Real scripts in the folder that stands for c:, and a market the exchange left, with bytes of its own
    // where money would be.
    QTemporaryDir demo;
    DemoGame::Create(demo.path());
    QDir(game.c).removeRecursively();
    QVERIFY(QDir().rename(demo.path() + QStringLiteral("/c"), game.c));
    const QString log = demo.path() + QStringLiteral("/hooks.log");
    std::vector<double> q, p, e;
    for (int r = 1; r <= 16; ++r) {
        q.push_back(2000.0 + 111 * r);
        p.push_back(15.5 + 3 * r);
        e.push_back(0.4 + 0.15 * r);
    }
    const auto marketFile = [](const std::vector<double>& goods, char filler) {
        QByteArray bytes(152, filler);
        for (int r = 1; r <= 16; ++r)
            bytes.replace(9 * r, 8, DoubleBytes(goods[static_cast<std::size_t>(r - 1)]));
        return bytes;
    };
    WriteAll(game.Resource(QStringLiteral("rfefsfbir")), marketFile(q, 'q'));
    WriteAll(game.Resource(QStringLiteral("rfefsfcen")), marketFile(p, 'p'));
    WriteAll(game.Resource(QStringLiteral("rfefsfel")), marketFile(e, 'e'));
    const QByteArray elasticities = ReadAll(game.Resource(QStringLiteral("rfefsfel")));

    ProcessHookStarter hooks(game.drives);
    ClockSeededRandom random;
    TestConsole t(game, &hooks, nullptr, &random);
    Console& console = *t.console;
    console.Start();

    // Login on a fresh installation with the empty password, then a password change.
    Form1& login = console.form1();
    Type(login.Text1, QStringLiteral("admin"));
    Click(login.Command1);
    QVERIFY(console.form2().isVisible());
    Click(login.Command3);
    Form8& change = console.form8();
    Type(change.Text2, QStringLiteral("Биржа1"));
    Type(change.Text3, QStringLiteral("Биржа1"));
    Click(change.Command1);
    QVERIFY(!change.isVisible());
    Type(login.Text2, QStringLiteral("Биржа1"));
    Click(login.Command1);
    QVERIFY(console.form2().isVisible());
    QVERIFY(!console.form10().isVisible());

    // The starting quantities.
    Click(console.form2().Command2);
    Form4& quantities = console.form4();
    std::vector<double> starting = {10000};
    for (int r = 1; r <= 16; ++r)
        starting.push_back(r * 2.5);
    for (int r = 0; r < 17; ++r)
        Type(quantities.ResourceBoxes[static_cast<std::size_t>(r)],
             QString::number(starting[static_cast<std::size_t>(r)]));
    Click(quantities.Command1);
    Click(quantities.Command2);
    QVERIFY(console.form2().isVisible());

    // Three teams, one of them registered again with a shorter password.
    Click(console.form2().Command1);
    Form3& teams = console.form3();
    const auto registerTeam = [&](const QString& name, const QString& password) {
        Type(teams.Text1, name);
        Type(teams.Text2, password);
        Click(teams.Command1);
    };
    registerTeam(QStringLiteral("Альфа"), QStringLiteral("12345"));
    registerTeam(QStringLiteral("Бета"), QStringLiteral("бб"));
    registerTeam(QStringLiteral("Гамма"), QString());
    registerTeam(QStringLiteral("Альфа"), QStringLiteral("xy"));
    Click(teams.Command2);
    Form5& list = console.form5();
    Click(list.Command3);
    QCOMPARE(list.List1->count(), 3);
    QCOMPARE(list.List1->item(0)->text(), QStringLiteral("Альфа — деньги: 10000"));
    Click(list.Command2);

    // The generator, to the end of the game.
    Click(console.form2().Command4);
    Form7& generator = console.form7();
    Type(generator.Text1, QStringLiteral("0"));
    Click(generator.Command2);
    QVERIFY(console.form12().isVisible());
    QVERIFY(!console.form11().isVisible());
    QCOMPARE(t.reports.size(), 0);
    QCOMPARE(t.warnings, QStringList());
    QCOMPARE(t.exits, QList<int>());

    // rfefsf and the team files.
    QByteArray rfefsf(152, '\0');
    for (int r = 0; r < 17; ++r)
        rfefsf.replace(9 * r, 8, DoubleBytes(starting[static_cast<std::size_t>(r)]));
    QCOMPARE(ReadAll(QStringLiteral("rfefsf")), rfefsf);
    const QString team = game.z + QStringLiteral("/resource/team/");
    QCOMPARE(QDir(team).entryList(QDir::Files),
             (QStringList{QStringLiteral("Альфа"), QStringLiteral("Бета"), QStringLiteral("Гамма")}));
    QCOMPARE(ReadAll(team + QStringLiteral("Альфа")), TeamBytes(QByteArray("\x08\x00\x02\x00xy345", 9), starting));
    QCOMPARE(ReadAll(team + QStringLiteral("Бета")), TeamBytes(QByteArray("\x08\x00\x02\x00\xe1\xe1", 6), starting));
    QCOMPARE(ReadAll(team + QStringLiteral("Гамма")), TeamBytes(QByteArray("\x08\x00\x00\x00", 4), starting));
    QCOMPARE(ReadAll(QStringLiteral("pdadsdw")).left(2), QByteArray("\x32\x41"));
    QVERIFY(AdminPasswordStore().Accepts(QStringLiteral("Биржа1")));

    // The news board: the performed events' headlines in order, then zero records.
    const QByteArray board = ReadAll(game.Resource(QStringLiteral("news")));
    QCOMPARE(board.size(), 4500);
    QList<int> performed;
    int record = 0;
    for (; record < 30; ++record) {
        const QByteArray bytes = board.mid(150 * record, 150);
        if (bytes == QByteArray(150, '\0'))
            break;
        int found = 0;
        for (const WorldEvent& event : EventCatalogue::Standard().Rows())
            if (Cp1251::Encode(event.headline.leftJustified(150, QLatin1Char(' '))).value() == bytes)
                found = event.number;
        QVERIFY2(found, "a record that is no event's headline");
        QVERIFY(!performed.contains(found));
        performed << found;
    }
    QVERIFY(performed.size() == 26 || performed.size() == 27);
    QCOMPARE(board.mid(150 * record), QByteArray(150 * (30 - record), '\0'));

    // The market: the catalogue's adjustments applied in the order the board shows.
    MarketTables expected;
    for (int r = 1; r <= 16; ++r) {
        expected.quantity[r] = q[static_cast<std::size_t>(r - 1)];
        expected.price[r] = p[static_cast<std::size_t>(r - 1)];
        expected.elasticity[r] = e[static_cast<std::size_t>(r - 1)];
    }
    for (int n : performed)
        for (const Adjustment& adjustment : EventCatalogue::Standard().Find(n)->adjustments)
            Adjust(expected, adjustment);
    std::vector<double> newQ(expected.quantity.begin() + 1, expected.quantity.end());
    std::vector<double> newP(expected.price.begin() + 1, expected.price.end());
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfbir"))), marketFile(newQ, 'q'));
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfcen"))), marketFile(newP, 'p'));
    QCOMPARE(ReadAll(game.Resource(QStringLiteral("rfefsfel"))), elasticities);

    // The hook log: each performed event's script once, the final script last.
    const QStringList started = WaitForLog(log, int(performed.size()) + 1);
    QCOMPARE(started.size(), performed.size() + 1);
    QCOMPARE(started.last(), QStringLiteral("cccend.bat"));
    QStringList expectedScripts;
    for (int n : performed)
        expectedScripts << QStringLiteral("ccc%1.bat").arg(n);
    QStringList events = started.mid(0, started.size() - 1);
    events.sort();
    expectedScripts.sort();
    QCOMPARE(events, expectedScripts);
}

QTEST_MAIN(TestGame)
#include "tst_game.moc"
