// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's window without a terminal: the class view served to the classroom's browsers from the window itself,
// fetched over HTTP and stopped; and the guide that F1 and «Справка» open.
#include "support/ConsoleSupport.h"

#include "platform/QrRead.h"

#include "game/EventCatalogue.h"
#include "monitor/MonitorFeed.h"
#include "monitor/MonitorWindow.h"
#include "monitor/WebViewWindow.h"
#include "ui/QrView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// What is kept of a reply once the reply itself is gone. A connection that got no HTTP response
// leaves status at 0, because an invalid attribute converts to 0, so error has to be read for such
// cases.
struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

// Makes the asynchronous request a blocking call with a local event loop. Events of this thread go
// on being handled while it waits, which matters because the page is served by the very process
// that asks for it.
Answer Fetch(QNetworkAccessManager& net, const QString& url) {
    QNetworkRequest request{QUrl(url)};
    // After ten seconds the transfer is aborted, which also ends in finished, so the loop below
    // cannot wait for good.
    request.setTransferTimeout(10000);
    QNetworkReply* reply = net.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return answer;
}

// Drops separators and signs, so a test need not know how a price is punctuated: "11,00" and
// "11.00" both give "1100".
QString Digits(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

// What QDesktopServices was asked to open, in place of the desktop's browser.
class Browser : public QObject {
    Q_OBJECT
public:
    // Kept in order with repeats, so opening the guide twice would show as two items.
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

// The text of the message box the next action shows, which is then closed.
QString NextMessage(const std::function<void()>& action) {
    QString text;
    QTimer::singleShot(0, [&text] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    action();
    return text;
}

} // namespace

// Each test builds its own game folder, feed and window. A slot whose name ends in _data supplies
// the rows for the slot of the same name without it.
class TestMonitorWeb : public QObject {
    Q_OBJECT
private slots:
    void webViewIsServedFromTheWindow();
    void webViewSaysWhyItCannotStart();
    void guideOpensFromTheWindow_data();
    void guideOpensFromTheWindow();
};

void TestMonitorWeb::webViewIsServedFromTheWindow() {
    TempGame game;
    SeedMarket(game);
    MonitorFeed feed({game.drives, game.work});
    MonitorWindow window(feed, EventCatalogue::Standard());
    // Port 0 lets the system choose a free port, so runs side by side do not collide. The number
    // chosen is read back from the view below.
    window.SetWebEndpoint(QStringLiteral("127.0.0.1:0"));
    QVERIFY(!window.WebView());
    window.WebButton->click();
    // A QPointer becomes null when its object is destroyed, which is how the end of the test sees
    // the stopped view go.
    QPointer<WebViewWindow> web = window.WebView();
    QVERIFY(web);
    QVERIFY(web->isVisible());
    QVERIFY(web->Serving());
    const quint16 port = web->Port();
    QVERIFY(port > 0);
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    QCOMPARE(web->Address->text(), address);
    QVERIFY(!web->Addresses->isVisibleTo(web));
    // The code is read back from the widget as drawn, so both the encoding and the painting are
    // tested, where a decoder is present.
    if (QrRead::HaveDecoder())
        QCOMPARE(QrRead::Decode(web->Code->grab().toImage()), address);
    // A second press shows the same window; no second server.
    window.WebButton->click();
    QCOMPARE(window.WebView(), web.data());

    QNetworkAccessManager net;
    const Answer page = Fetch(net, address);
    QCOMPARE(page.error, QNetworkReply::NoError);
    QCOMPARE(page.status, 200);
    QVERIFY2(page.body.contains("<html"), page.body.left(200).constData());
    // The game as the class sees it: good 1 of the seeded market at 11, shown with two decimals (the class is shown
    // no quantities).
    const Answer state = Fetch(net, address + QStringLiteral("state"));
    QCOMPARE(state.status, 200);
    // A missing key gives an undefined value and in the end an empty array, so a wrong shape fails
    // at the count of rows rather than crashing.
    const QJsonArray rows =
        QJsonDocument::fromJson(state.body)[QStringLiteral("market")][QStringLiteral("rows")].toArray();
    QCOMPARE(rows.size(), 16);
    const QJsonArray cells = rows[0][QStringLiteral("cells")].toArray();
    QVERIFY2(cells[0].toString().contains(QStringLiteral("Бензин")), qPrintable(cells[0].toString()));
    QCOMPARE(Digits(cells[1].toString()), QStringLiteral("1100"));

    // And in a real browser, the page's script drawing the market from the window's server.
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(QStringLiteral(TORVALEN_PYTHON), {QStringLiteral(TORVALEN_WINDOW_PAGE), address});
    QVERIFY(browser.waitForStarted());
    // An event loop and not waitForFinished: the browser fetches its page from this process, and
    // blocking this thread would stop its events.
    QEventLoop loop;
    connect(&browser, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray said = browser.readAll();
    if (browser.state() != QProcess::NotRunning) {
        browser.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while it
        // still runs.
        browser.waitForFinished();
        QFAIL("the browser did not finish");
    }
    // Exit code 77 stands for no browser on this machine, which is reported and does not fail the
    // test.
    if (browser.exitCode() == 77)
        qInfo("no browser: %s", said.constData());
    else {
        QVERIFY2(browser.exitCode() == 0, said.constData());
        // Both channels are merged, so other output may come before the JSON, which is the last
        // line. Without trimming, the final newline would make that last line empty.
        const QJsonArray shown = QJsonDocument::fromJson(said.trimmed().split('\n').last()).array();
        QCOMPARE(shown.size(), 4);
        QVERIFY2(shown[0].toString().contains(QStringLiteral("Бензин")), qPrintable(shown[0].toString()));
        QCOMPARE(Digits(shown[1].toString()), QStringLiteral("1100"));
    }

    web->StopButton->click();
    QTRY_VERIFY(!web);
    QVERIFY(!window.WebView());
    // A refused connection shows that nothing listens on the port any more; a server still there
    // would give another result.
    const Answer after = Fetch(net, address);
    QCOMPARE(after.error, QNetworkReply::ConnectionRefusedError);
}

void TestMonitorWeb::webViewSaysWhyItCannotStart() {
    TempGame game;
    MonitorFeed feed({game.drives, game.work});
    MonitorWindow first(feed, EventCatalogue::Standard());
    first.SetWebEndpoint(QStringLiteral("127.0.0.1:0"));
    first.WebButton->click();
    QVERIFY(first.WebView() && first.WebView()->Serving());
    // The port is taken: the second window says so and serves nothing.
    MonitorWindow second(feed, EventCatalogue::Standard());
    // The first window stays alive and keeps its port, so the second is given a number sure to be
    // in use.
    second.SetWebEndpoint(QStringLiteral("127.0.0.1:%1").arg(first.WebView()->Port()));
    const QString said = NextMessage([&second] { second.WebButton->click(); });
    QVERIFY2(said.startsWith(QStringLiteral("Вид для класса в браузерах не открылся: ")), qPrintable(said));
    QVERIFY(!second.WebView());
}

void TestMonitorWeb::guideOpensFromTheWindow_data() {
    QTest::addColumn<bool>("key");
    QTest::newRow("F1") << true;
    QTest::newRow("«Справка»") << false;
}

void TestMonitorWeb::guideOpensFromTheWindow() {
    QFETCH(bool, key);
    // The build made the guide where a program run from the build looks for it.
    const QString built = QStringLiteral(TORVALEN_GUIDE);
    QFile page(built);
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(built));
    QVERIFY(page.readAll().contains("<html lang=\"ru\">"));

    Browser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "Open");
    TempGame game;
    MonitorFeed feed({game.drives, game.work});
    MonitorWindow window(feed, EventCatalogue::Standard());
    window.show();
    // Qt delivers a shortcut only in the active window, so F1 is pressed after the window has
    // become active.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(window.HelpButton->text(), QStringLiteral("Справка"));
    if (key)
        QTest::keyClick(window.Tabs, Qt::Key_F1);
    else
        window.HelpButton->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // A list of one item also proves that the guide was opened once. The path is made canonical
    // because the comparison is of text, links and ".." included.
    QCOMPARE(browser.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(built).canonicalFilePath())});
}

QTEST_MAIN(TestMonitorWeb)
#include "tst_monitorweb.moc"
