// SPDX-License-Identifier: GPL-3.0-or-later
// The exchange's window over a real exchange on a fixture game: the address and its code as a camera reads them,
// the pause, the teams and the trades as the stations make them; then the program itself, started as the desktop
// menu starts it, its failures to start, and its terminal's QR code.
#include "support/Support.h"

#include "platform/QrRead.h"

#include "exchange/Stations.h"
#include "exchangewindow/ExchangeWindow.h"
#include "files/GameFacts.h"
#include "files/TeamFile.h"
#include "platform/DriveLock.h"
#include "ui/QrView.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// One team, "alfa" (password "pw", 1000 and nothing else), on ExactMarket's market (good 1: 64 at 12).
struct Fixture {
    // With `serve` false only the game's files are written: `stations` stays null, so `Post` must
    // not be called, and the drive is left free for a program that `Launch` starts.
    explicit Fixture(bool serve = true) {
        std::vector<double> alfa(17, 0.0);
        alfa[0] = 1000;
        TeamFile::Write(game.drives, QStringLiteral("alfa"), QStringLiteral("pw"), alfa);
        WriteMarket(game, ExactMarket());
        if (!serve)
            return;
        stations = std::make_unique<Stations>(game.drives, game.work);
        QString why;
        // Port 0 lets the system pick a free port; `Post` later asks `stations` which one it got.
        const auto endpoint = Web::ParseEndpoint(QStringLiteral("127.0.0.1:0"), &why);
        // A constructor cannot end the test, so a bad endpoint or a refused start is only recorded
        // in `started`, which the tests using the stations check first.
        started = endpoint && stations->Start(*endpoint, &why);
        if (!started)
            qWarning("%s", qPrintable(why));
    }

    // Sends one request and waits for its answer in a local event loop, so the events of this
    // thread, the window's among them, go on being handled meanwhile.
    QJsonObject Post(const QString& path, const QJsonObject& body, const QByteArray& token = {}) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(stations->Port()).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        std::unique_ptr<QNetworkReply> reply(net.post(request, QJsonDocument(body).toJson()));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context: if the answer comes first, the pending timer dies with
        // the loop. After a timeout or an answer that is not JSON the result is an empty object,
        // which callers notice by a missing key.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    // The settings a program started here reads: this game's drives and working folder.
    QString Settings(const QString& home) const {
        // The returned folder is the parent of `torvalen`, because `Launch` passes it on as
        // XDG_CONFIG_HOME and the program adds its own subfolder.
        const QString folder = home + QStringLiteral("/config/torvalen");
        QDir().mkpath(folder);
        WriteAll(
            folder + QStringLiteral("/console.ini"),
            QStringLiteral("[General]\nDriveZ=%1\nDriveC=%2\nWorkDir=%3\n").arg(game.z, game.c, game.work).toUtf8());
        return home + QStringLiteral("/config");
    }

    // Members are destroyed in reverse order, so `game` must stay above `stations`, which are
    // built on its drives and working folder.
    TempGame game;
    std::unique_ptr<Stations> stations;
    // True only after a successful `Start`; it also stays false when the fixture was asked not to
    // serve.
    bool started = false;
    QNetworkAccessManager net;
};

// What the window's code shows, as a camera would see it.
QString ReadShown(QrView* view) {
    return QrRead::Decode(view->grab().toImage());
}

// How a started program ended. `ended` is true only if it exited on its own before `Launch` sent
// SIGTERM; `status` is its exit code, or -1 if it never started or died abnormally.
struct Run {
    bool ended = false;
    int status = -1;
    QString out, err;
};

// The program, ended by SIGTERM once its standard output or error holds `until` or `orElse` (or at once when it ends
// itself).
Run Launch(const QStringList& arguments, const QString& config, const QString& until, const QString& program = {},
           const QString& orElse = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the program at the file `Settings` wrote, rather than at the settings of whoever runs
    // the tests.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // Lets the program open its windows on a machine with no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program.isEmpty() ? QStringLiteral(TORVALEN_EXCHANGE) : program, arguments);
    Run run;
    if (!process.waitForStarted(10000))
        return run;
    QElapsedTimer clock;
    clock.start();
    // After 20 seconds without either text the loop simply falls through to SIGTERM, so a caller
    // must still check the output for what it expected.
    while (clock.elapsed() < 20000) {
        // The short wait is both the polling interval and what lets QProcess collect output from
        // the pipes. Anything printed just before an exit is picked up by the reads after the
        // loop.
        if (process.waitForFinished(100)) {
            run.ended = true;
            break;
        }
        run.out += QString::fromUtf8(process.readAllStandardOutput());
        run.err += QString::fromUtf8(process.readAllStandardError());
        // The search covers everything gathered so far, not just the last chunk. `orElse` needs
        // its emptiness test because every string contains the empty string, which would stop the
        // program on the first round.
        if (run.out.contains(until) || run.err.contains(until) ||
            (!orElse.isEmpty() && (run.out.contains(orElse) || run.err.contains(orElse))))
            break;
    }
    if (!run.ended) {
        process.terminate();
        process.waitForFinished(10000);
    }
    run.out += QString::fromUtf8(process.readAllStandardOutput());
    run.err += QString::fromUtf8(process.readAllStandardError());
    // Death by an unhandled signal counts as a crash and gives -1, so a status of 0 after
    // `terminate` means the program caught SIGTERM and left in an orderly way.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// What QDesktopServices was asked to open, in place of the desktop's browser.
class Browser : public QObject {
    Q_OBJECT
public:
    // In the order asked, so a test can tell one request from a repeated one.
    QList<QUrl> opened;
public slots:
    // Called by its name through Qt's meta-object system, so it has to remain a slot and keep the
    // name given to `setUrlHandler`.
    void Open(const QUrl& url) { opened << url; }
};

} // namespace

// Qt Test runs the private slots as tests in the order declared, and a slot ending in `_data`
// supplies the rows for the test it is named after. Each test builds its own `Fixture`, so none
// depends on what another left behind.
class TestExchangeWindow : public QObject {
    Q_OBJECT

private slots:
    void showsTheAddressAndItsCode();
    void choosesAmongAddresses();
    void pauseButton();
    void teamsAndTrades();
    void programStarts();
    void programFails_data();
    void programFails();
    void terminalCode();
    void guideOpens_data();
    void guideOpens();
};

// With a single address there is nothing to choose, so the address label is shown and the list of
// addresses is hidden.
void TestExchangeWindow::showsTheAddressAndItsCode() {
    Fixture fixture;
    QVERIFY(fixture.started);
    const QString address = fixture.stations->Address();
    ExchangeWindow window(*fixture.stations, {address});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.Address->text(), address);
    QVERIFY(window.Address->isVisible());
    QVERIFY(!window.Addresses->isVisible());
    // Large, and crisp: whole pixels a module, black and white and nothing between.
    QVERIFY2(window.Code->ModulePixels() >= QrView::kSmallestModule,
             qPrintable(QString::number(window.Code->ModulePixels())));
    // RGB32 has no transparency, so `pixel` yields opaque values that compare directly with those
    // `qRgb` makes.
    const QImage shown = window.Code->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect place = window.Code->CodeRect();
    QVERIFY(place.width() >= 300);
    // The bounds are inclusive because `QRect::bottom` and `right` name the last pixel inside: a
    // top of 10 and a height of 300 give a bottom of 309.
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            QVERIFY2(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255),
                     qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(pixel, 8, 16)));
        }
    if (!QrRead::HaveDecoder())
        QSKIP("zbarimg is not installed (bash scripts/packages.sh zbar-tools)");
    QCOMPARE(ReadShown(window.Code), address);
    QVERIFY(window.StopHint->text().contains(QStringLiteral("закройте это окно")));
}

void TestExchangeWindow::choosesAmongAddresses() {
    Fixture fixture;
    QVERIFY(fixture.started);
    // These come from ranges reserved for documentation and need no listener, since the window
    // shows the list it is given. The second checks that an IPv6 address in brackets survives the
    // label and the code.
    const QStringList addresses{QStringLiteral("http://192.0.2.7:8080/"), QStringLiteral("http://[2001:db8::7]:8080/")};
    ExchangeWindow window(*fixture.stations, addresses);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.Addresses->isVisible());
    QCOMPARE(window.Address->text(), addresses[0]);
    window.Addresses->setCurrentIndex(1);
    QCOMPARE(window.Address->text(), addresses[1]);
    // QSKIP returns from the test, so the checks that need no decoder stand above it and run on
    // every machine.
    if (!QrRead::HaveDecoder())
        QSKIP("zbarimg is not installed (bash scripts/packages.sh zbar-tools)");
    // The code must follow the choice in the list, not just the label beside it.
    QCOMPARE(ReadShown(window.Code), addresses[1]);
}

void TestExchangeWindow::pauseButton() {
    Fixture fixture;
    QVERIFY(fixture.started);
    ExchangeWindow window(*fixture.stations, {fixture.stations->Address()});
    window.show();
    QCOMPARE(window.PauseButton->text(), QStringLiteral("Приостановить торги"));
    // Nobody has taken the game's lock range here, so trading is closed before any pause;
    // `teamsAndTrades` shows the other case.
    QCOMPARE(window.Status->text(), QStringLiteral("Торги закрыты"));
    QTest::mouseClick(window.PauseButton, Qt::LeftButton);
    // The checks after the click do not wait, so the window has to update its texts while handling
    // the click and not at the next tick of its clock.
    QVERIFY(fixture.stations->Paused());
    QCOMPARE(window.PauseButton->text(), QStringLiteral("Возобновить торги"));
    QCOMPARE(window.Status->text(), QStringLiteral("Торги приостановлены"));
    QVERIFY(window.Why->text().contains(QStringLiteral("приостановили")));
    QTest::mouseClick(window.PauseButton, Qt::LeftButton);
    QVERIFY(!fixture.stations->Paused());
    QCOMPARE(window.PauseButton->text(), QStringLiteral("Приостановить торги"));
}

void TestExchangeWindow::teamsAndTrades() {
    Fixture fixture;
    QVERIFY(fixture.started);
    ExchangeWindow window(*fixture.stations, {fixture.stations->Address()});
    window.show();
    QCOMPARE(window.TeamsCount->text(), QStringLiteral("Команд на станциях: 0"));
    QCOMPARE(window.Teams->count(), 0);
    // A refused or timed-out login has no `token` key, which turns into an empty string here and
    // is caught by the check below.
    const QByteArray token = fixture
                                 .Post(QStringLiteral("/api/login"),
                                       {{QStringLiteral("team"), QStringLiteral("alfa")},
                                        {QStringLiteral("password"), QStringLiteral("pw")}})[QStringLiteral("token")]
                                 .toString()
                                 .toLatin1();
    QVERIFY(!token.isEmpty());
    // The window's own clock brings it in.
    QTRY_COMPARE_WITH_TIMEOUT(window.TeamsCount->text(), QStringLiteral("Команд на станциях: 1"), 3000);
    QCOMPARE(window.Teams->count(), 1);
    QCOMPARE(window.Teams->item(0)->text(), QStringLiteral("alfa"));

    // A console plays: trading opens, and a trade is counted.
    DriveLock console(fixture.game.drives.File(GameFacts::kGameLockFile));
    // Holding the game range of the lock file is what makes the exchange see a game in progress.
    // `console` lives to the end of the test because the trade needs trading to be open.
    QCOMPARE(console.TakeRange(DriveLock::Range::Game), DriveLock::Result::Taken);
    QTRY_COMPARE_WITH_TIMEOUT(window.Status->text(), QStringLiteral("Торги открыты"), 3000);
    const QJsonObject trade = fixture.Post(
        QStringLiteral("/api/trade"),
        {{QStringLiteral("good"), 1}, {QStringLiteral("side"), QStringLiteral("buy")}, {QStringLiteral("quantity"), 2}},
        token);
    // Two units of the 64 on the market at 12 are well within alfa's 1000, so the whole quantity
    // must go through. A refusal has no `quantity` and would read as 0.
    QCOMPARE(trade[QStringLiteral("quantity")].toInt(), 2);
    // Trades are counted, not units: buying 2 in one request makes 1.
    QTRY_COMPARE_WITH_TIMEOUT(window.Trades->text(), QStringLiteral("Сделок совершено: 1"), 3000);
    QCOMPARE(window.Status->text(), QStringLiteral("Торги открыты"));
}

// As the desktop menu starts it: the window, on every address at the port --serve gives; SIGTERM ends it well.
void TestExchangeWindow::programStarts() {
    // No exchange may run in this process, since the program would then be refused as the second
    // one on the drive.
    Fixture fixture(false);
    QTemporaryDir home;
    // A free port, given back at once: another test's connection may take it meanwhile, so a taken port is tried
    // again with another.
    quint16 port = 0;
    Run run;
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTcpServer probe;
        // No port is given, so the system chooses a free one.
        QVERIFY(probe.listen(QHostAddress::AnyIPv4));
        port = probe.serverPort();
        probe.close();
        // A refused start waits in its dialog until it is ended.
        run = Launch({QStringLiteral("--window"), QStringLiteral("--serve"), QString::number(port)},
                     fixture.Settings(home.path()), QStringLiteral("Биржа для станций команд:"), {},
                     QStringLiteral("порт уже занят"));
        // Only a taken port is worth another attempt; a different failure leaves the loop and is
        // reported by the checks below with its error text.
        if (!run.err.contains(QStringLiteral("порт уже занят")))
            break;
    }
    // The program must still have been running when it was told to stop.
    QVERIFY2(!run.ended, qPrintable(run.err));
    QVERIFY2(run.status == 0, qPrintable(run.err + run.out));
    QVERIFY2(run.out.contains(QStringLiteral(":%1/").arg(port)), qPrintable(run.out));
    // A bare port means every address, and the loopback one would be of no use to stations on
    // other machines.
    QVERIFY2(!run.out.contains(QStringLiteral("127.0.0.1")), qPrintable(run.out));
}

void TestExchangeWindow::programFails_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::newRow("a second exchange on the drive")
        << QStringLiteral("exchange") << 2 << QStringLiteral("уже работает биржа");
    QTest::newRow("the port taken") << QStringLiteral("port") << 1 << QStringLiteral("порт уже занят");
}

// A start that fails says why and ends with its status, the window's dialog waiting for nobody (SIGTERM ends it).
void TestExchangeWindow::programFails() {
    QFETCH(QString, cause);
    QFETCH(int, status);
    QFETCH(QString, says);
    // In the exchange row this fixture's own exchange occupies the drive. In the port row nothing
    // does, so the port is the only thing that can fail.
    Fixture fixture(cause == QLatin1String("exchange"));
    QTemporaryDir home;
    QTcpServer taken;
    // Listens in both rows, though only the port row uses it, and has to stay open until `Launch`
    // returns.
    QVERIFY(taken.listen(QHostAddress::Any));
    // Port 0 in the exchange row rules out a clash of ports, so the drive is the only possible
    // cause there.
    const QString serve = cause == QLatin1String("exchange") ? QStringLiteral("127.0.0.1:0")
                                                             : QStringLiteral("0.0.0.0:%1").arg(taken.serverPort());
    const Run run = Launch({QStringLiteral("--window"), QStringLiteral("--serve"), serve},
                           fixture.Settings(home.path()), QStringLiteral("torvalen-exchange:"));
    // The program is ended by SIGTERM while its dialog is up, and still has to report the
    // failure's status rather than 0.
    QCOMPARE(run.status, status);
    // The multiline option lets `^` match at any line start, so other messages may come before the
    // program's own on standard error.
    QVERIFY2(run.err.contains(
                 QRegularExpression(QStringLiteral("^torvalen-exchange: .*%1").arg(QRegularExpression::escape(says)),
                                    QRegularExpression::MultilineOption)),
             qPrintable(run.err));
    QVERIFY2(!run.out.contains(QStringLiteral("Биржа для станций команд")), qPrintable(run.out));
}

// On a terminal --serve prints the address and its code; the code's lines read back as that address.
void TestExchangeWindow::terminalCode() {
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("script (util-linux) is not installed: no terminal to print to");
    Fixture fixture(false);
    QTemporaryDir home;
    const QString command = QStringLiteral("%1 --serve 0.0.0.0:0").arg(QStringLiteral(TORVALEN_EXCHANGE));
    // `script` runs the command on a pseudo-terminal and copies what it prints to its own standard
    // output, where `Launch` reads it; through a plain pipe the program would not see a terminal.
    // The log `script` keeps goes to /dev/null.
    const Run run = Launch({QStringLiteral("-qefc"), command, QStringLiteral("/dev/null")},
                           fixture.Settings(home.path()), QStringLiteral("наведите на него камеру"), script);
    // The terminal turns each newline into a carriage return and a newline.
    QStringList lines = run.out.split(QStringLiteral("\r\n"));
    // Takes what follows the first colon and space, then cuts it at the first « или »: "text: A
    // или B" gives "A". The colons inside an address are not followed by a space, so they do not
    // split it.
    const QString first = lines.value(0).section(QStringLiteral(": "), 1).section(QStringLiteral(" или "), 0, 0);
    QVERIFY2(first.startsWith(QStringLiteral("http://")) && first.endsWith(QLatin1Char('/')), qPrintable(run.out));
    QStringList code;
    // Lines of the code begin with an escape sequence that sets colours, which tells them from the
    // text around them.
    for (const QString& line : lines.mid(1))
        if (line.startsWith(QLatin1Char('\x1b')))
            code << line;
    // Each line holds two rows of modules, so 13 lines give at least 26 rows and the four indexed
    // below exist.
    QVERIFY2(code.size() >= 13, qPrintable(run.out));
    QString why;
    const QrRead::Modules modules = QrRead::FromLines(code, &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The quiet zone: two lines of light modules above.
    for (int row = 0; row < 4; ++row)
        QCOMPARE(modules[std::size_t(row)], std::vector<bool>(modules[0].size(), false));
    // The wording depends on whether this machine has one address or several, so either is
    // accepted.
    QVERIFY(run.out.contains(QStringLiteral("QR-код адреса %1").arg(first)) ||
            run.out.contains(QStringLiteral("QR-код первого адреса, %1").arg(first)));
    if (!QrRead::HaveDecoder())
        QSKIP("zbarimg is not installed (bash scripts/packages.sh zbar-tools)");
    QCOMPARE(QrRead::Decode(QrRead::Picture(modules)), first);
}

void TestExchangeWindow::guideOpens_data() {
    QTest::addColumn<bool>("key");
    QTest::newRow("F1") << true;
    QTest::newRow("«Справка»") << false;
}

// F1 and «Справка» hand the built guide to the desktop's browser.
void TestExchangeWindow::guideOpens() {
    QFETCH(bool, key);
    Fixture fixture;
    QVERIFY(fixture.started);
    Browser browser;
    // The handler is set for the whole process and replaces the desktop's for `file` links until
    // it is unset.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "Open");
    ExchangeWindow window(*fixture.stations, {fixture.stations->Address()});
    window.show();
    QApplication::setActiveWindow(&window);
    // Shortcuts reach only the active window, so the key press has to wait for activation.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(window.HelpButton->text(), QStringLiteral("Справка"));
    // The key goes to a button inside the window, not to the window itself: F1 has to work
    // whichever control has the focus.
    if (key)
        QTest::keyClick(window.PauseButton, Qt::Key_F1);
    else
        window.HelpButton->click();
    // Done before the comparison, because a failing QCOMPARE returns at once and would leave the
    // handler set.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Exactly one request is expected, and for the path with symbolic links and ".." resolved.
    QCOMPARE(browser.opened,
             QList<QUrl>{QUrl::fromLocalFile(QFileInfo(QStringLiteral(TORVALEN_GUIDE)).canonicalFilePath())});
    // `canonicalFilePath` is empty for a file that does not exist, so the comparison above does
    // not prove that the guide was built.
    QVERIFY(QFileInfo(QStringLiteral(TORVALEN_GUIDE)).isFile());
}

// The generated moc code is included below because the classes with Q_OBJECT are defined in this
// source and not in a header.
QTEST_MAIN(TestExchangeWindow)
#include "tst_exchangewindow.moc"
