// SPDX-License-Identifier: GPL-3.0-or-later
// The class view's web server as a browser and a hostile client meet it: every route and its headers, the state it
// serves (and what it never serves), the stream that follows the game, its limits, and requests meant to break it.
#include "support/ConsoleSupport.h"

#include "files/SlotFile.h"
#include "game/EventCatalogue.h"
#include "journal/SqliteJournal.h"
#include "monitor/MonitorFeed.h"
#include "monitor/webview/ClassPage.h"
#include "monitor/webview/Serve.h"
#include "platform/Cp1251.h"
#include "web/WebServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A raw TCP client on the loopback address: it sends exactly the bytes it is given.
class Client {
public:
    // `from`: the loopback address it connects from (127.0.0.1 unless told), as another computer would.
    explicit Client(quint16 port, const char* from = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &source.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return connected_; }

    // False when the server has closed the connection before all was sent.
    bool Send(const QByteArray& bytes, int ms = 2000) {
        qsizetype sent = 0;
        QElapsedTimer timer;
        timer.start();
        while (sent < bytes.size() && timer.elapsed() < ms) {
            const ssize_t n =
                ::send(fd_, bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            else
                Pump(10);
        }
        return sent == bytes.size();
    }

    // Reads until `enough` says so, the server closes, or `ms` pass; the Qt loop runs meanwhile (the feed lives
    // there).
    QByteArray Read(int ms, const std::function<bool(const QByteArray&)>& enough = {}) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && !closed_ && !(enough && enough(received_))) {
            char buffer[65536];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0)
                received_.append(buffer, n);
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                closed_ = true;
            else
                Pump(5);
        }
        return received_;
    }
    // A whole answer: headers, and the body as long as Content-Length says.
    QByteArray Answer(int ms = 2000) {
        return Read(ms, [](const QByteArray& bytes) {
            const qsizetype end = bytes.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            const QByteArray head = bytes.left(end).toLower();
            const qsizetype at = head.indexOf("\r\ncontent-length: ");
            if (at < 0)
                return true;
            const qsizetype eol = head.indexOf("\r\n", at + 2);
            const qsizetype length = head.mid(at + 18, (eol < 0 ? head.size() : eol) - at - 18).trimmed().toLongLong();
            return bytes.size() >= end + 4 + length;
        });
    }
    bool Closed() const { return closed_; }
    void Forget() { received_.clear(); }
    // Sends nothing more, still reads.
    void EndSending() { ::shutdown(fd_, SHUT_WR); }

    static void Pump(int ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
        ::usleep(static_cast<useconds_t>(ms) * 1000 / 2);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    QByteArray received_;
};

// To the thousandth, as the page is sent its numbers.
double Rounded3(double value) {
    return std::round(value * 1000) / 1000;
}

int Status(const QByteArray& answer) {
    return answer.startsWith("HTTP/1.") && answer.size() >= 12 ? answer.mid(9, 3).toInt() : 0;
}

// The value of `name` in the answer's head, or a null array.
QByteArray Header(const QByteArray& answer, const QByteArray& name) {
    const QByteArray head = answer.left(answer.indexOf("\r\n\r\n"));
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

// Bytes as written, NULs included.
template <std::size_t N> QByteArray Raw(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

QByteArray Body(const QByteArray& answer) {
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

QByteArray Get(const QByteArray& path, const QByteArray& method = "GET") {
    return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// The board file with `headlines` in its first records, as the console writes it.
void WriteBoard(const TempGame& game, const QStringList& headlines) {
    QByteArray bytes(30 * 150, '\0');
    for (int i = 0; i < headlines.size(); ++i)
        bytes.replace(150 * i, 150, Cp1251::Encode(headlines[i])->leftJustified(150, ' '));
    WriteAll(game.File(GameFacts::kNewsBoardFile), bytes);
}

void RaiseFileLimit() {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

// A game on disk, the monitor's feed over it and the server on an ephemeral loopback port.
struct Serving {
    // `prepare`: done to the game before the monitor looks at it.
    explicit Serving(Web::Limits limits = {}, const std::function<void(TempGame&)>& prepare = {}) {
        SeedMarket(game);
        WriteBoard(game, {QStringLiteral("Первая новость")});
        if (prepare)
            prepare(game);
        feed = std::make_unique<MonitorFeed>(Monitor::Sources{game.drives, game.work});
        server = std::make_unique<Web::WebServer>(Web::PageAssets(), limits);
        QString problem;
        started = server->Start(*Web::ParseEndpoint(QStringLiteral("127.0.0.1:0"), &problem), &problem);
        page = std::make_unique<Web::ClassPage>(*feed, *server);
    }
    quint16 Port() const { return server->Port(); }
    // The page, asked for by a client that behaves.
    int Page(int ms = 1000, const char* from = nullptr) {
        Client client(Port(), from);
        if (!client.Connected() || !client.Send(Get("/")))
            return 0;
        return Status(client.Answer(ms));
    }

    TempGame game;
    std::unique_ptr<MonitorFeed> feed;
    std::unique_ptr<Web::WebServer> server;
    std::unique_ptr<Web::ClassPage> page;
    bool started = false;
};

// The console's own run of the game, journaled, ended by its "Выход" in the course of event `event`.
void PlayToEvent(TempGame& game, int event) {
    SqliteJournal journal(SqliteJournal::kFileName, {});
    TestConsole t(game, nullptr, nullptr, nullptr, &journal);
    PlayJournaledGame(t, InOrder(), QStringLiteral("0"), {event});
}

// The whole state on /state now.
QJsonObject StateNow(quint16 port) {
    Client client(port);
    client.Send(Get("/state"));
    return QJsonDocument::fromJson(Body(client.Answer())).object();
}

// A change as the page applies it: its parts replace the state's; of the chart's series, the points past those kept
// are replaced by the tail's.
QJsonObject Applied(QJsonObject state, const QJsonObject& change) {
    for (auto part = change.begin(); part != change.end(); ++part)
        if (part.key() != QLatin1String("chart"))
            state[part.key()] = part.value();
    if (!change.contains(QLatin1String("chart")))
        return state;
    const QJsonObject moved = change[QLatin1String("chart")].toObject();
    QJsonObject chart = state[QLatin1String("chart")].toObject();
    for (auto part = moved.begin(); part != moved.end(); ++part)
        if (part.key() != QLatin1String("tails"))
            chart[part.key()] = part.value();
    QJsonArray series = chart[QLatin1String("series")].toArray();
    for (const QJsonValue& value : moved[QLatin1String("tails")].toArray()) {
        const QJsonObject tail = value.toObject();
        const int at = tail[QLatin1String("series")].toInt();
        QJsonObject line = series[at].toObject();
        QJsonArray points;
        const QJsonArray old = line[QLatin1String("points")].toArray();
        for (int i = 0; i < tail[QLatin1String("keep")].toInt(); ++i)
            points.append(old[i]);
        for (const QJsonValue& point : tail[QLatin1String("points")].toArray())
            points.append(point);
        line[QLatin1String("points")] = points;
        series[at] = line;
    }
    chart[QLatin1String("series")] = series;
    state[QLatin1String("chart")] = chart;
    return state;
}

// An HTTP/1.1 request as a browser sends it on a connection it keeps, or closes when `close`.
QByteArray Asked(const QByteArray& method, const QByteArray& path, bool close = false) {
    return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (close ? "Connection: close\r\n" : "") + "\r\n";
}

// The answers that have come whole in `bytes`, one after another: each head, and its body as long as its
// Content-Length says, none after a HEAD (`heads`: which of the requests were).
QByteArrayList Answers(const QByteArray& bytes, const QList<bool>& heads) {
    QByteArrayList answers;
    qsizetype at = 0;
    while (answers.size() < heads.size()) {
        const qsizetype end = bytes.indexOf("\r\n\r\n", at);
        if (end < 0)
            break;
        const QByteArray head = bytes.mid(at, end + 4 - at);
        const qsizetype length = heads[answers.size()] ? 0 : Header(head, "Content-Length").toLongLong();
        if (bytes.size() < end + 4 + length)
            break;
        answers.append(bytes.mid(at, end + 4 + length - at));
        at = end + 4 + length;
    }
    return answers;
}

// The body of a chunked answer as far as it has come.
QByteArray Dechunk(const QByteArray& body) {
    QByteArray out;
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype eol = body.indexOf("\r\n", at);
        if (eol < 0)
            break;
        bool ok = false;
        const qsizetype size = body.mid(at, eol - at).toLongLong(&ok, 16);
        if (!ok || size == 0)
            break;
        out += body.mid(eol + 2, size);
        at = eol + 2 + size + 2;
    }
    return out;
}

// What a stream (chunked) has brought so far.
QByteArray StreamText(const QByteArray& answer) {
    return Dechunk(Body(answer));
}

// True when `text` has come in a whole event.
bool Came(const QByteArray& answer, const QByteArray& text) {
    const QByteArray stream = StreamText(answer);
    const qsizetype at = stream.indexOf(text);
    return at >= 0 && stream.indexOf("\n\n", at) >= 0;
}

// The events of a stream received so far, by name: ("state", data), ("clock", data).
QList<QPair<QByteArray, QByteArray>> Events(const QByteArray& stream) {
    QList<QPair<QByteArray, QByteArray>> events;
    const QByteArray body = StreamText(stream);
    for (const QByteArray& block : body.split('\n')) {
        if (block.startsWith("event: "))
            events.append({block.mid(7), QByteArray()});
        else if (block.startsWith("data: ") && !events.isEmpty())
            events.last().second = block.mid(6);
    }
    return events;
}

// The events of a stream received so far, whole ones only, with their numbers: (id, name, data); id 0 for none.
struct Numbered {
    std::uint64_t id;
    QByteArray name, data;
};
QList<Numbered> NumberedEvents(const QByteArray& stream) {
    QList<Numbered> events;
    QByteArray body = StreamText(stream);
    body.truncate(body.lastIndexOf("\n\n") + 2);
    for (const QByteArray& block : body.split('\n')) {
        if (block.startsWith("id: "))
            events.append({block.mid(4).toULongLong(), {}, {}});
        else if (block.startsWith("event: ")) {
            if (events.isEmpty() || !events.last().name.isEmpty())
                events.append({0, {}, {}});
            events.last().name = block.mid(7);
        } else if (block.startsWith("data: ") && !events.isEmpty())
            events.last().data = block.mid(6);
    }
    return events;
}

// A stream's state as a page builds it from what it was sent: a whole state, then each change applied to it.
QJsonObject Followed(const QList<Numbered>& events) {
    QJsonObject state;
    for (const Numbered& event : events) {
        if (event.name == "state")
            state = QJsonDocument::fromJson(event.data).object();
        else if (event.name == "change")
            state = Applied(state, QJsonDocument::fromJson(event.data).object());
    }
    return state;
}

} // namespace

class TestWeb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RaiseFileLimit(); }
    void addressesToOpen();
    void endpoints_data();
    void endpoints();
    void routes_data();
    void routes();
    void stateIsTheClassView();
    void stateWithoutJournal();
    void lastEventMove_data();
    void lastEventMove();
    void rankingInTheState_data();
    void rankingInTheState();
    void gameFilesAmiss_data();
    void gameFilesAmiss();
    void streamFollowsTheGame();
    void hostile_data();
    void hostile();
    void fuzzed();
    void silentConnections();
    void crowdFromOneAddress();
    void capsAnswerExactlyPastThem_data();
    void capsAnswerExactlyPastThem();
    void silentConnectionCutAtHeaderTime();
    void limitsFitTheFiles_data();
    void limitsFitTheFiles();
    void capsAnswer503();
    void keptAliveAndPipelined_data();
    void keptAliveAndPipelined();
    void refusalsCarryTheHeaders_data();
    void refusalsCarryTheHeaders();
    void changesGoAsWhatChanged();
    void burstEndsAtItsLastState_data();
    void burstEndsAtItsLastState();
    void resourceFolderComesBack();
    void consoleDeathIsSeenWithoutAFileChanging();
    void leftStreamsFreeTheirPlaces();
    void idleConnectionsClose();
    void slowRequestsClose();
    void programServesAndRefuses();
    void fileLimits_data();
    void fileLimits();
    void readsNoFileOutsideItsTable();
};

void TestWeb::addressesToOpen() {
    // What the classroom opens when every address listens: this computer's IPv4 addresses as Qt's own interface
    // list sees them, the loopback left out.
    QStringList expected;
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        if (!(face.flags() & QNetworkInterface::IsUp) || (face.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : face.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                expected << QStringLiteral("http://%1:8080/").arg(entry.ip().toString());
    }
    QStringList got = Web::AddressesToOpen(8080, false);
    expected.removeDuplicates();
    expected.sort();
    got.sort();
    QCOMPARE(got, expected);
    for (const QString& url : Web::AddressesToOpen(8080, true))
        QVERIFY2(!url.contains(QStringLiteral("127.0.0.1")) && !url.contains(QStringLiteral("[::1]")) &&
                     !url.contains(QStringLiteral("[fe80")),
                 qPrintable(url));
}

void TestWeb::endpoints_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("printed"); // empty: refused
    QTest::newRow("bare port: loopback") << "8080"
                                         << "127.0.0.1:8080";
    QTest::newRow("every address") << "0.0.0.0:8080"
                                   << "0.0.0.0:8080";
    QTest::newRow("a station's address") << "192.168.1.10:80"
                                         << "192.168.1.10:80";
    QTest::newRow("IPv6 loopback") << "[::1]:8080"
                                   << "[::1]:8080";
    QTest::newRow("ephemeral") << "0"
                               << "127.0.0.1:0";
    QTest::newRow("port too big") << "65536"
                                  << "";
    QTest::newRow("negative port") << "-1"
                                   << "";
    QTest::newRow("signed port") << "+80"
                                 << "";
    QTest::newRow("no port") << "127.0.0.1:"
                             << "";
    QTest::newRow("letters") << "http"
                             << "";
    QTest::newRow("a name") << "localhost:8080"
                            << "";
    QTest::newRow("IPv6 without brackets' end") << "[::1:8080"
                                                << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no address") << ":8080"
                                << "";
}

void TestWeb::endpoints() {
    QFETCH(QString, argument);
    QFETCH(QString, printed);
    QString problem;
    const auto endpoint = Web::ParseEndpoint(argument, &problem);
    if (printed.isEmpty()) {
        QVERIFY(!endpoint);
        QVERIFY2(problem.contains(QStringLiteral("порт")) || problem.contains(QStringLiteral("адрес")),
                 qPrintable(problem));
    } else {
        QVERIFY2(endpoint, qPrintable(problem));
        QCOMPARE(endpoint->text, printed);
    }
}

void TestWeb::routes_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type"); // the start of Content-Type
    QTest::newRow("page") << Get("/") << 200 << QByteArray("text/html; charset=utf-8");
    QTest::newRow("page, query ignored") << Get("/?x=1") << 200 << QByteArray("text/html");
    QTest::newRow("style") << Get("/class.css") << 200 << QByteArray("text/css");
    QTest::newRow("script") << Get("/class.js") << 200 << QByteArray("text/javascript");
    QTest::newRow("chart library") << Get("/chart.js") << 200 << QByteArray("text/javascript");
    QTest::newRow("icon") << Get("/icon.png") << 200 << QByteArray("image/png");
    QTest::newRow("state") << Get("/state") << 200 << QByteArray("application/json; charset=utf-8");
    QTest::newRow("HEAD page") << Get("/", "HEAD") << 200 << QByteArray("text/html");
    QTest::newRow("HEAD stream") << Get("/events", "HEAD") << 200 << QByteArray("text/event-stream");
    QTest::newRow("index.html") << Get("/index.html") << 404 << QByteArray("text/plain");
    QTest::newRow("trailing slash") << Get("/state/") << 404 << QByteArray("text/plain");
    QTest::newRow("letter case") << Get("/STATE") << 404 << QByteArray("text/plain");
    QTest::newRow("up a folder") << Get("/../etc/passwd") << 404 << QByteArray("text/plain");
    QTest::newRow("escaped dots") << Get("/%2e%2e/%2e%2e/etc/passwd") << 404 << QByteArray("text/plain");
    QTest::newRow("escaped route") << Get("/%73tate") << 404 << QByteArray("text/plain");
    QTest::newRow("escaped NUL") << Get("/state%00.png") << 404 << QByteArray("text/plain");
    QTest::newRow("double slash") << Get("//etc/passwd") << 404 << QByteArray("text/plain");
    QTest::newRow("backslashes") << Get("/..\\..\\etc\\passwd") << 404 << QByteArray("text/plain");
    QTest::newRow("the package's folder")
        << Get("/usr/share/javascript/chart.js/chart.min.js") << 404 << QByteArray("text/plain");
    QTest::newRow("long path") << Get("/" + QByteArray(3000, 'a')) << 404 << QByteArray("text/plain");
    QTest::newRow("POST") << Get("/", "POST") << 405 << QByteArray("text/plain");
    QTest::newRow("PUT state") << Get("/state", "PUT") << 405 << QByteArray("text/plain");
    QTest::newRow("DELETE") << Get("/state", "DELETE") << 405 << QByteArray("text/plain");
    QTest::newRow("OPTIONS") << Get("/", "OPTIONS") << 405 << QByteArray("text/plain");
    QTest::newRow("TRACE") << Get("/", "TRACE") << 405 << QByteArray("text/plain");
    QTest::newRow("made-up method") << Get("/", "BREW") << 405 << QByteArray("text/plain");
}

void TestWeb::routes() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, type);
    Serving serving;
    QVERIFY(serving.started);
    Client client(serving.Port());
    QVERIFY(client.Send(request));
    const QByteArray answer = request.startsWith("HEAD /events") ? client.Read(1000) : client.Answer();
    QCOMPARE(Status(answer), status);
    QVERIFY2(Header(answer, "Content-Type").startsWith(type), Header(answer, "Content-Type").constData());
    // Every answer: only the page's own files, no sniffing, no cookie, no other origin, nothing kept of live data.
    const QByteArray policy = Header(answer, "Content-Security-Policy");
    QVERIFY2(policy.startsWith("default-src 'none'; script-src 'self';"), policy.constData());
    QVERIFY(!policy.contains("unsafe") && !policy.contains('*') && !policy.contains("http"));
    QCOMPARE(Header(answer, "X-Content-Type-Options"), QByteArray("nosniff"));
    QVERIFY(Header(answer, "Set-Cookie").isNull());
    QVERIFY(Header(answer, "Access-Control-Allow-Origin").isNull());
    const QByteArray cache = Header(answer, "Cache-Control");
    if (request.contains(" /state ") || status != 200)
        QCOMPARE(cache, QByteArray("no-store"));
    else
        QVERIFY2(cache == "no-cache" || cache == "no-store", cache.constData());
    if (status == 405)
        QCOMPARE(Header(answer, "Allow"), QByteArray("GET, HEAD"));
    if (request.startsWith("HEAD"))
        QVERIFY(Body(answer).isEmpty());
    if (status == 200 && request.contains("/chart.js"))
        QVERIFY(Body(answer).contains("Chart.js v3.9.1"));
    if (status == 404)
        QCOMPARE(QString::fromUtf8(Body(answer)), QStringLiteral("Такой страницы нет.\n"));
}

void TestWeb::stateIsTheClassView() {
    TempGame game;
    SeedMarket(game);
    TeamFile::Register(game.drives, QStringLiteral("Альфа"), QStringLiteral("пар12"));
    {
        SqliteJournal journal(SqliteJournal::kFileName, {});
        TestConsole t(game, nullptr, nullptr, nullptr, &journal);
        PlayJournaledGame(t, InOrder(), QStringLiteral("0"), {4});
    }
    const Monitor::Snapshot snapshot = Monitor::Read({game.drives, game.work});
    Monitor::PriceHistory history;
    history.SetGame(*snapshot.journal.last);
    history.AddSample(snapshot.taken, snapshot.market.tables);
    const QJsonObject state = Web::StateJson(snapshot, history, QDateTime::currentDateTimeUtc());
    const QByteArray json = Web::Compact(state);

    QCOMPARE(state[QStringLiteral("title")].toString(), QStringLiteral("Биржевая игра \"ТОРВАЛЕН\""));
    const QJsonObject clock = state[QStringLiteral("clock")].toObject();
    QCOMPARE(clock[QStringLiteral("counts")].toString(), QStringLiteral("Событий: 4 из 27"));
    QVERIFY(!clock[QStringLiteral("ended")].toBool());
    QVERIFY(clock[QStringLiteral("fraction")].toDouble() > 0 && clock[QStringLiteral("fraction")].toDouble() < 0.5);
    QVERIFY(state[QStringLiteral("notice")].toString().isEmpty());

    // The four headlines of events 1 to 4, newest first, only the newest marked.
    const QJsonArray board = state[QStringLiteral("board")].toArray();
    QCOMPARE(board.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(board[i][QStringLiteral("text")].toString(),
                 EventCatalogue::Standard().Rows()[3 - i].headline.trimmed());
        QCOMPARE(board[i][QStringLiteral("newest")].toBool(), i == 0);
    }

    // The market as its files hold it now, rounded to hundredths with a decimal comma; the change of the price
    // against the starting price 10 + r, to a tenth of a per cent.
    const QJsonArray rows = state[QStringLiteral("market")][QStringLiteral("rows")].toArray();
    QCOMPARE(rows.size(), 16);
    const MarketTables& market = snapshot.market.tables;
    const auto comma = [](QString text) { return text.replace(QLatin1Char('.'), QLatin1Char(',')); };
    for (int r = 1; r <= 16; ++r) {
        const QJsonArray cells = rows[r - 1][QStringLiteral("cells")].toArray();
        QCOMPARE(cells[0].toString(), ResourceName(Resource(r)));
        QCOMPARE(cells[1].toString(), comma(QString::asprintf("%.2f", market.price[static_cast<std::size_t>(r)])));
        const double change = (market.price[static_cast<std::size_t>(r)] / (10.0 + r) - 1) * 100;
        QString expected = comma(QString::asprintf("%+.1f", change));
        if (expected == QLatin1String("+0,0") || expected == QLatin1String("-0,0"))
            expected = QStringLiteral("0,0");
        QCOMPARE(cells[3].toString(), expected + QStringLiteral(" %"));
        QCOMPARE(rows[r - 1][QStringLiteral("trend")].toInt(), std::fabs(change) < 0.05 ? 0 : change > 0 ? 1 : -1);
        QCOMPARE(rows[r - 1][QStringLiteral("good")].toInt(), r);
        // The back row is not shown the quantities.
        QVERIFY(!cells.contains(comma(QString::asprintf("%.2f", market.quantity[static_cast<std::size_t>(r)]))));
    }
    // Goods the first events moved show it: event 1 moves good 4 (furs) down by its rate.
    QVERIFY(rows[3][QStringLiteral("cells")][3].toString().startsWith(QLatin1Char('-')));

    // The chart: every good, in per cent since the start: each series leaves from 0 at the game's start (second 0)
    // and ends at the chart's last moment; a mark per headline.
    const QJsonObject chart = state[QStringLiteral("chart")].toObject();
    QCOMPARE(chart[QStringLiteral("valueTitle")].toString(), QStringLiteral("%"));
    const QJsonArray series = chart[QStringLiteral("series")].toArray();
    QCOMPARE(series.size(), 16);
    for (int r = 1; r <= 16; ++r) {
        const QJsonArray points = series[r - 1][QStringLiteral("points")].toArray();
        QVERIFY(points.size() >= 1);
        QCOMPARE(points[0].toArray()[0].toDouble(), 0.0);
        QCOMPARE(points[0].toArray()[1].toDouble(), 0.0);
        // The last value is the price file's change, to the thousandth.
        const double change = (market.price[static_cast<std::size_t>(r)] / (10.0 + r) - 1) * 100;
        QVERIFY(std::fabs(points.last().toArray()[1].toDouble() - change) < 0.001);
        QVERIFY(chart[QStringLiteral("left")].toDouble() <= 0);
        QVERIFY(chart[QStringLiteral("right")].toDouble() >= points.last().toArray()[0].toDouble());
    }
    QCOMPARE(chart[QStringLiteral("marks")].toArray().size(), 4);

    // Never a password, a path, an event's effect or the check; a team only by its place and worth.
    QCOMPARE(QString::fromUtf8(json).count(QStringLiteral("Альфа")), 1);
    QCOMPARE(state[QStringLiteral("ranking")][QStringLiteral("rows")][0][QStringLiteral("team")].toString(),
             QStringLiteral("Альфа"));
    for (const QString& secret :
         {QStringLiteral("пар12"), game.z, game.c, game.work, QStringLiteral("rfefsf"), QStringLiteral("journal"),
          QStringLiteral("ccc"), QStringLiteral("ОШИБКА"), QStringLiteral("elastic"), QStringLiteral("Эластичность")})
        QVERIFY2(!QString::fromUtf8(json).contains(secret, Qt::CaseInsensitive), qPrintable(secret));
    QVERIFY(!json.contains('\n'));
}

void TestWeb::stateWithoutJournal() {
    // On a computer that sees only the shared drive: the board and the market, no progress, and it says so.
    TempGame game;
    SeedMarket(game);
    WriteBoard(game, {QStringLiteral("Первая"), QStringLiteral("Вторая")});
    const QJsonObject state = Web::StateJson(Monitor::Read({game.drives, game.work}), Monitor::PriceHistory(),
                                             QDateTime::currentDateTimeUtc());
    QVERIFY(state[QStringLiteral("notice")].toString().contains(QStringLiteral("компьютере консоли")));
    QVERIFY(state[QStringLiteral("clock")][QStringLiteral("fraction")].isNull());
    QCOMPARE(state[QStringLiteral("clock")][QStringLiteral("counts")].toString(), QString());
    QCOMPARE(state[QStringLiteral("board")].toArray().size(), 2);
    QCOMPARE(state[QStringLiteral("board")][0][QStringLiteral("text")].toString(), QStringLiteral("Вторая"));
    const QJsonArray first =
        state[QStringLiteral("market")][QStringLiteral("rows")][0][QStringLiteral("cells")].toArray();
    QCOMPARE(first[1].toString(), QStringLiteral("11,00"));
    QCOMPARE(first[2].toString(), QStringLiteral("—")); // no event known
    QCOMPARE(first[3].toString(), QStringLiteral("—"));
    QCOMPARE(state[QStringLiteral("clock")][QStringLiteral("words")].toString(), QString());
    QVERIFY(state[QStringLiteral("boardProblem")].toString().isEmpty());

    // And a game played to its end says so.
    TempGame done;
    SeedMarket(done);
    {
        SqliteJournal journal(SqliteJournal::kFileName, {});
        TestConsole t(done, nullptr, nullptr, nullptr, &journal);
        PlayJournaledGame(t, InOrder());
    }
    const QJsonObject clock = Web::ClockJson(Monitor::Read({done.drives, done.work}), QDateTime::currentDateTimeUtc());
    QVERIFY(clock[QStringLiteral("ended")].toBool());
    QCOMPARE(clock[QStringLiteral("counts")].toString(), QStringLiteral("Событий: 27 из 27 — игра окончена"));
    QCOMPARE(clock[QStringLiteral("fraction")].toDouble(), 1.0);
    // In words the back row reads, with the events counted as played: 27, not "one of 27 missing".
    QCOMPARE(clock[QStringLiteral("words")].toString(), QStringLiteral("Игра окончена: проведено 27 событий"));
    QCOMPARE(clock[QStringLiteral("detail")].toString(), QString());

    // A game the console left in its course: interrupted, and the game master can go on with it.
    TempGame left;
    SeedMarket(left);
    PlayToEvent(left, 3);
    const QJsonObject stopped =
        Web::ClockJson(Monitor::Read({left.drives, left.work}), QDateTime::currentDateTimeUtc());
    QVERIFY(!stopped[QStringLiteral("ended")].toBool());
    QCOMPARE(stopped[QStringLiteral("words")].toString(), QStringLiteral("Игра прервана"));
    QCOMPARE(stopped[QStringLiteral("detail")].toString(), QStringLiteral("Ведущий может её продолжить."));
    // No countdown for a game that does not run.
    QVERIFY(!stopped[QStringLiteral("counts")].toString().contains(QStringLiteral("до конца")));
}

void TestWeb::lastEventMove_data() {
    QTest::addColumn<int>("event");
    QTest::addColumn<bool>("marketPending"); // the newest headline out, its market not yet moved
    for (int event = 1; event <= 4; ++event)
        QTest::addRow("event %d", event) << event << false;
    QTest::newRow("headline out, market to come") << 3 << true;
}

// The column of what the newest headline's market step did: against the prices the files held after the event
// before (a game played one event less), with its arrow a word of its own; "…" while the market is still to move.
void TestWeb::lastEventMove() {
    QFETCH(int, event);
    QFETCH(bool, marketPending);
    TempGame before, game;
    SeedMarket(before);
    SeedMarket(game);
    if (event > 1)
        PlayToEvent(before, event - 1);
    PlayToEvent(game, event);
    const Monitor::Snapshot was = Monitor::Read({before.drives, before.work});
    if (marketPending) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pending"));
        db.setDatabaseName(QDir(game.work).filePath(SqliteJournal::kFileName));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(
            QStringLiteral("UPDATE event SET market_done = NULL WHERE slot = (SELECT MAX(slot) FROM event)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pending"));
    const Monitor::Snapshot snapshot = Monitor::Read({game.drives, game.work});
    Monitor::PriceHistory history;
    history.SetGame(*snapshot.journal.last);
    const QJsonObject market =
        Web::StateJson(snapshot, history, QDateTime::currentDateTimeUtc())[QStringLiteral("market")].toObject();
    QCOMPARE(market[QStringLiteral("columns")][2].toString(), QStringLiteral("Событие %1").arg(event));
    const QJsonArray rows = market[QStringLiteral("rows")].toArray();
    int moved = 0;
    for (int r = 1; r <= 16; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const QString text = rows[r - 1][QStringLiteral("cells")][2].toString();
        if (marketPending) {
            QCOMPARE(text, QStringLiteral("…"));
            QCOMPARE(rows[r - 1][QStringLiteral("moved")].toInt(), 0);
            continue;
        }
        const double change = (snapshot.market.tables.price[i] / was.market.tables.price[i] - 1) * 100;
        QString expected = QString::asprintf("%+.1f", change).replace(QLatin1Char('.'), QLatin1Char(','));
        const int trend = std::fabs(change) < 0.05 ? 0 : change > 0 ? 1 : -1;
        if (trend == 0)
            expected = QStringLiteral("0,0");
        expected = (trend > 0   ? QStringLiteral("▲ ")
                    : trend < 0 ? QStringLiteral("▼ ")
                                : QString()) +
                   expected + QStringLiteral(" %");
        QCOMPARE(text, expected);
        QCOMPARE(rows[r - 1][QStringLiteral("moved")].toInt(), trend);
        moved += trend != 0 ? 1 : 0;
    }
    // Every event moves some good.
    QVERIFY(marketPending || moved > 0);
}

namespace {

// A team file of `money` and one good held, as the exchange leaves it after trades.
void Team(const TempGame& game, const QString& name, const QString& password, double money, int good = 1,
          double holding = 0) {
    std::vector<double> values(17, 0);
    values[0] = money;
    values[static_cast<std::size_t>(good)] = holding;
    TeamFile::Write(game.drives, name, password, values);
}

} // namespace

void TestWeb::rankingInTheState_data() {
    QTest::addColumn<int>("teams");
    QTest::addColumn<QJsonArray>("rows"); // place, team, worth, as the page shows them
    QTest::addColumn<QString>("more");
    const auto row = [](const char* place, const char* team, const QString& worth) {
        return QJsonObject{{QStringLiteral("place"), QString::fromUtf8(place)},
                           {QStringLiteral("team"), QString::fromUtf8(team)},
                           {QStringLiteral("worth"), worth}};
    };
    // At the seeded market (good r at 10 + r): Бета 500 + 40·26 = 1540; Альфа 1000 + 10·12 = 1120 and Гамма 1120 in
    // money share the second place; Дельта's password record runs over its money: no worth, no place, last.
    QTest::newRow("four teams") << 4
                                << QJsonArray{row("1", "Бета", QStringLiteral("1\u00a0540,00")),
                                              row("2", "Альфа", QStringLiteral("1\u00a0120,00")),
                                              row("2", "Гамма", QStringLiteral("1\u00a0120,00")),
                                              row("—", "Дельта", QStringLiteral("—"))}
                                << QString();
    // Three more, Ж1 3000, Ж2 2500 and Ж3 100 in money: five shown, two counted.
    QTest::newRow("seven teams") << 7
                                 << QJsonArray{row("1", "Ж1", QStringLiteral("3\u00a0000,00")),
                                               row("2", "Ж2", QStringLiteral("2\u00a0500,00")),
                                               row("3", "Бета", QStringLiteral("1\u00a0540,00")),
                                               row("4", "Альфа", QStringLiteral("1\u00a0120,00")),
                                               row("4", "Гамма", QStringLiteral("1\u00a0120,00"))}
                                 << QStringLiteral("и ещё 2 команды");
    QTest::newRow("no team") << 0 << QJsonArray() << QString();
}

void TestWeb::rankingInTheState() {
    QFETCH(int, teams);
    QFETCH(QJsonArray, rows);
    QFETCH(QString, more);
    TempGame game;
    SeedMarket(game);
    if (teams >= 4) {
        Team(game, QStringLiteral("Альфа"), QStringLiteral("пар12"), 1000, 2, 10);
        Team(game, QStringLiteral("Бета"), QStringLiteral("xq7zz"), 500, 16, 40);
        Team(game, QStringLiteral("Гамма"), QStringLiteral("пар12"), 1120);
        QByteArray bytes = QByteArray::fromHex("08000c00") + QByteArray("abcdefghijkl");
        bytes.resize(9 + 17 * 9, '\0');
        WriteAll(game.Team(QStringLiteral("Дельта")), bytes);
    }
    if (teams >= 7) {
        Team(game, QStringLiteral("Ж1"), QStringLiteral("1"), 3000);
        Team(game, QStringLiteral("Ж2"), QStringLiteral("1"), 2500);
        Team(game, QStringLiteral("Ж3"), QStringLiteral("1"), 100);
    }
    const QByteArray json = Web::Compact(Web::StateJson(Monitor::Read({game.drives, game.work}),
                                                        Monitor::PriceHistory(), QDateTime::currentDateTimeUtc()));
    // As the page parses it.
    const QJsonObject ranking = QJsonDocument::fromJson(json).object()[QStringLiteral("ranking")].toObject();
    QCOMPARE(ranking[QStringLiteral("columns")].toArray(),
             (QJsonArray{QStringLiteral("Место"), QStringLiteral("Команда"), QStringLiteral("Стоимость")}));
    QCOMPARE(ranking[QStringLiteral("rows")].toArray(), rows);
    QCOMPARE(ranking[QStringLiteral("more")].toString(), more);
    QCOMPARE(ranking[QStringLiteral("problem")].toString(), QString());
    // The worth only: never a password, a team's money or holdings (Бета's 500 and 40, Альфа's 1000 and 10), nor
    // what a password record over the slots holds.
    for (const char* secret :
         {"пар12", "xq7zz", "abcdefghijkl", "\"500,00", "\"1\u00a0000,00", "\"1000,00", "\"40,00", "\"10,00", "Ж3"})
        QVERIFY2(!json.contains(secret), secret);
}

// What the page is handed when a game file is missing or is not a file: never a path, never what a planted link
// points at, and no reading that waits (a FIFO has no writer).
void TestWeb::gameFilesAmiss_data() {
    QTest::addColumn<std::function<void(const TempGame&, const QString&)>>("plant");
    QTest::addColumn<QString>("boardProblem");
    QTest::addColumn<bool>("marketProblem");
    const auto board = [](const TempGame& game) { return game.File(GameFacts::kNewsBoardFile); };
    const auto prices = [](const TempGame& game) { return game.File(GameFacts::kPriceFile); };
    const QString unread = QStringLiteral("Доска новостей сейчас не читается.");
    using Plant = std::function<void(const TempGame&, const QString&)>;
    QTest::newRow("no board yet") << Plant([=](const TempGame& g, const QString&) { QFile::remove(board(g)); })
                                  << QString() << false;
    QTest::newRow("board a FIFO") << Plant([=](const TempGame& g, const QString&) {
        QFile::remove(board(g));
        QVERIFY(::mkfifo(QFile::encodeName(board(g)).constData(), 0644) == 0);
    }) << unread << false;
    QTest::newRow("board a folder") << Plant([=](const TempGame& g, const QString&) {
        QFile::remove(board(g));
        QVERIFY(QDir().mkdir(board(g)));
    }) << unread << false;
    QTest::newRow("board a link") << Plant([=](const TempGame& g, const QString& marked) {
        QFile::remove(board(g));
        QVERIFY(QFile::link(marked, board(g)));
    }) << unread << false;
    QTest::newRow("board a link to a device") << Plant([=](const TempGame& g, const QString&) {
        QFile::remove(board(g));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), board(g)));
    }) << unread << false;
    QTest::newRow("prices a link") << Plant([=](const TempGame& g, const QString& marked) {
        QFile::remove(prices(g));
        QVERIFY(QFile::link(marked, prices(g)));
    }) << QString() << true;
    QTest::newRow("prices a FIFO") << Plant([=](const TempGame& g, const QString&) {
        QFile::remove(prices(g));
        QVERIFY(::mkfifo(QFile::encodeName(prices(g)).constData(), 0644) == 0);
    }) << QString() << true;
    // Its folder gone is as no board yet: the market says the drive cannot be read.
    QTest::newRow("game drive gone") << Plant([=](const TempGame& g, const QString&) {
        QVERIFY(QDir(g.z).removeRecursively());
    }) << QString() << true;
}

void TestWeb::gameFilesAmiss() {
    QFETCH(std::function<void(const TempGame&, const QString&)>, plant);
    QFETCH(QString, boardProblem);
    QFETCH(bool, marketProblem);
    TempGame game;
    SeedMarket(game);
    WriteBoard(game, {QStringLiteral("Первая")});
    QTemporaryDir outside;
    const QString marked = outside.filePath(QStringLiteral("secret"));
    WriteAll(marked, QByteArray(30 * 150, 'Q'));
    plant(game, marked);
    if (QTest::currentTestFailed())
        return;
    QElapsedTimer timer;
    timer.start();
    const QByteArray json = Web::Compact(Web::StateJson(Monitor::Read({game.drives, game.work}),
                                                        Monitor::PriceHistory(), QDateTime::currentDateTimeUtc()));
    QVERIFY2(timer.elapsed() < 5000, "reading the game waited");
    const QJsonObject state = QJsonDocument::fromJson(json).object();
    QCOMPARE(state[QStringLiteral("boardProblem")].toString(), boardProblem);
    QCOMPARE(state[QStringLiteral("market")][QStringLiteral("problem")].toString().isEmpty(), !marketProblem);
    if (!boardProblem.isEmpty() || QTest::currentDataTag() == QLatin1String("no board yet"))
        QCOMPARE(state[QStringLiteral("board")].toArray().size(), 0);
    QVERIFY2(!json.contains("QQQQ"), json.constData());
    QVERIFY2(!json.contains(QFile::encodeName(QDir::tempPath())), json.constData());
    QVERIFY2(!json.contains(QFile::encodeName(game.z)), json.constData());
}

void TestWeb::streamFollowsTheGame() {
    Serving serving;
    QVERIFY(serving.started);
    Client stream(serving.Port());
    QVERIFY(stream.Send(Get("/events")));
    const auto hasState = [](const QByteArray& bytes) { return Came(bytes, "event: state\ndata: "); };
    const QByteArray first = stream.Read(2000, hasState);
    QCOMPARE(Status(first), 200);
    QCOMPARE(Header(first, "Content-Type"), QByteArray("text/event-stream; charset=utf-8"));
    QCOMPARE(Header(first, "Cache-Control"), QByteArray("no-store"));
    QVERIFY(StreamText(first).startsWith("retry: "));
    const auto events = Events(first);
    QCOMPARE(events.size(), 1);
    const QJsonObject state = QJsonDocument::fromJson(events[0].second).object();
    QCOMPARE(state[QStringLiteral("board")][0][QStringLiteral("text")].toString(), QStringLiteral("Первая новость"));

    // A new headline on the board: a new state on the stream within a second.
    WriteBoard(serving.game, {QStringLiteral("Первая новость"), QStringLiteral("Вторая новость")});
    QElapsedTimer timer;
    timer.start();
    const QByteArray second = stream.Read(3000, [](const QByteArray& bytes) { return Came(bytes, "Вторая новость"); });
    const qint64 ms = timer.elapsed();
    QVERIFY2(second.contains("Вторая новость"), second.constData());
    QVERIFY2(ms <= 1000, qPrintable(QString::number(ms)));
    // The same state on /state.
    Client get(serving.Port());
    QVERIFY(get.Send(Get("/state")));
    QVERIFY(Body(get.Answer()).contains("Вторая новость"));
    // It came as one more event: what changed, the board.
    const auto after = Events(second);
    QCOMPARE(after.size(), 2);
    QCOMPARE(after[1].first, QByteArray("change"));
    QCOMPARE(QJsonDocument::fromJson(after[1].second)
                 .object()[QStringLiteral("board")][0][QStringLiteral("text")]
                 .toString(),
             QStringLiteral("Вторая новость"));
    QVERIFY(!stream.Closed());
    // A team registered comes into the ranking: one more change, the ranking alone.
    TeamFile::Register(serving.game.drives, QStringLiteral("Альфа"), QStringLiteral("12345"));
    const QByteArray ranked = stream.Read(3000, [](const QByteArray& bytes) { return Came(bytes, "Альфа"); });
    const auto withTeam = Events(ranked);
    QCOMPARE(withTeam.size(), 3);
    QCOMPARE(QJsonDocument::fromJson(withTeam[2].second).object().keys(), QStringList{QStringLiteral("ranking")});
    // A change the class does not see (the team's password, its holdings as they were) sends the pages nothing.
    const TeamFile::Entry held = TeamFile::Read(serving.game.drives, QStringLiteral("Альфа"));
    TeamFile::Write(serving.game.drives, QStringLiteral("Альфа"), QStringLiteral("54321"), held.quantities);
    const QByteArray quiet = stream.Read(1500);
    QCOMPARE(Events(quiet).size(), 3);
    // The server stopped while the stream waits for news: the stream ends, in time.
    timer.restart();
    serving.server->Stop();
    stream.Read(3000);
    QVERIFY(stream.Closed());
    QVERIFY(timer.elapsed() < 3000);
}

void TestWeb::hostile_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("garbage") << QByteArray("GARBAGE\r\n\r\n");
    QTest::newRow("no path") << QByteArray("GET\r\n\r\n");
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n");
    QTest::newRow("HTTP/9.9") << QByteArray("GET / HTTP/9.9\r\nHost: x\r\n\r\n");
    QTest::newRow("no Host in 1.1") << QByteArray("GET / HTTP/1.1\r\n\r\n");
    QTest::newRow("two spaces") << QByteArray("GET  /  HTTP/1.1\r\nHost: x\r\n\r\n");
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost x\r\nBroken\r\n\r\n");
    QTest::newRow("bare LF") << QByteArray("GET / HTTP/1.1\nHost: x\n\n");
    QTest::newRow("bare CR") << QByteArray("GET / HTTP/1.1\rHost: x\r\r");
    QTest::newRow("NUL in the path") << Raw("GET /state\0/../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n");
    QTest::newRow("NUL in a header") << Raw("GET / HTTP/1.1\r\nHost: x\0y\r\n\r\n");
    QTest::newRow("absolute URI outside")
        << QByteArray("GET http://127.0.0.1/../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n");
    QTest::newRow("escaped slash") << QByteArray("GET /..%2f..%2fetc%2fpasswd HTTP/1.1\r\nHost: x\r\n\r\n");
    QTest::newRow("overlong UTF-8 dot") << QByteArray("GET /%c0%ae%c0%ae/etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n");
    QTest::newRow("very long path") << "GET /" + QByteArray(200000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n";
    QTest::newRow("very long header") << "GET / HTTP/1.1\r\nHost: x\r\nX-A: " + QByteArray(200000, 'b') + "\r\n\r\n";
    QTest::newRow("many headers") << "GET / HTTP/1.1\r\nHost: x\r\n" + QByteArray("X: y\r\n").repeated(20000) + "\r\n";
    QTest::newRow("body on GET") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello");
    QTest::newRow("huge body promised") << QByteArray(
        "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n");
    QTest::newRow("negative length") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n");
    QTest::newRow("bad chunk") << QByteArray(
        "POST /state HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
    QTest::newRow("two lengths") << QByteArray(
        "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab");
    QTest::newRow("binary") << Raw("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"); // a TLS hello
    QTest::newRow("pipelined traversal") << QByteArray(
        "GET / HTTP/1.1\r\nHost: x\r\n\r\nGET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n");
}

void TestWeb::hostile() {
    QFETCH(QByteArray, request);
    Serving serving;
    QVERIFY(serving.started);
    {
        Client client(serving.Port());
        client.Send(request, 2000);
        const QByteArray answer = client.Read(1500, [](const QByteArray& bytes) { return bytes.contains("\r\n\r\n"); });
        // Refused or left unanswered; whatever answers is never a file from outside the table.
        QVERIFY2(!answer.contains("root:"), answer.left(200).constData());
        // A lenient reading of a request may serve it, but only from the table: the page or the state.
        if (Status(answer) == 200)
            QVERIFY2(Header(answer, "Content-Type").startsWith("text/html") ||
                         Header(answer, "Content-Type").startsWith("application/json"),
                     answer.left(300).constData());
    }
    // The server is still there for a well-behaved client, within a second.
    QCOMPARE(serving.Page(1000), 200);
}

void TestWeb::fuzzed() {
    // A valid request, mangled: bytes flipped, inserted, cut and repeated, from a fixed seed so a failure repeats.
    Serving serving;
    QVERIFY(serving.started);
    QRandomGenerator random(19);
    const QByteArray valid = "GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    QElapsedTimer timer;
    timer.start();
    int tried = 0;
    for (; tried < 400 && timer.elapsed() < 15000; ++tried) {
        QByteArray request = valid;
        const int changes = 1 + random.bounded(8);
        for (int c = 0; c < changes; ++c) {
            const int at = random.bounded(static_cast<int>(request.size()));
            switch (random.bounded(5)) {
            case 0:
                request[at] = static_cast<char>(random.bounded(256));
                break;
            case 1:
                request.insert(at, static_cast<char>(random.bounded(256)));
                break;
            case 2:
                request.remove(at, 1 + random.bounded(4));
                break;
            case 3:
                request.insert(at, request.mid(at, random.bounded(40)).repeated(1 + random.bounded(50)));
                break;
            default:
                request.insert(at, QByteArray("%2e%2e/").repeated(1 + random.bounded(5)));
            }
        }
        Client client(serving.Port());
        client.Send(request, 250);
        const QByteArray answer = client.Read(250, [](const QByteArray& bytes) { return bytes.contains("\r\n\r\n"); });
        const int status = Status(answer);
        QVERIFY2(status == 0 || status == 200 || status >= 400, answer.left(100).constData());
        QVERIFY(!answer.contains("root:"));
    }
    QVERIFY(tried >= 50);
    QCOMPARE(serving.Page(1000), 200);
}

void TestWeb::silentConnections() {
    // A thousand connections from one address that send nothing hold no slot a well-behaved client needs: past
    // their address's 512 they are cut at once, and the others wait for their requests.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 2500) // both ends of every connection live in this process
        QSKIP("this process may not open 2,500 files");
    Serving serving;
    QVERIFY(serving.started);
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 1000; ++i) {
        silent.push_back(std::make_unique<Client>(serving.Port()));
        QVERIFY(silent.back()->Connected());
    }
    QTRY_COMPARE_WITH_TIMEOUT(serving.server->OpenConnections(), 512, 5000);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(serving.Page(1000, "127.0.0.2"), 200);
    QVERIFY(timer.elapsed() <= 1000);
}

void TestWeb::crowdFromOneAddress() {
    // A crowd of silent connections from one address, many times the library's own limit: a browser of another
    // address is answered at once (it waited for the header time, 5 s, before), one of that address is told the
    // server is busy, not left waiting.
    Web::Limits limits;
    limits.maxConnections = 40;
    limits.perAddress = 8;
    Serving serving(limits);
    QVERIFY(serving.started);
    QCOMPARE(Web::LibraryConnections(limits), 104);
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 400; ++i) {
        silent.push_back(std::make_unique<Client>(serving.Port()));
        QVERIFY(silent.back()->Connected());
    }
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(serving.Page(2000, "127.0.0.2"), 200);
    QVERIFY2(timer.elapsed() <= 1500, QByteArray::number(timer.elapsed()).constData());
    // The crowd's own address has its eight: its next one is refused in words.
    QTRY_COMPARE_WITH_TIMEOUT(serving.server->OpenConnections(), 8, 3000);
    Client same(serving.Port());
    QVERIFY(same.Send(Get("/")));
    const QByteArray refused = same.Answer();
    QCOMPARE(Status(refused), 503);
    QVERIFY(QString::fromUtf8(Body(refused)).contains(QStringLiteral("Сервер занят")));
    QVERIFY(!Header(refused, "Retry-After").isNull());
    QCOMPARE(Header(refused, "Content-Security-Policy").isNull(), false);
}

void TestWeb::capsAnswerExactlyPastThem_data() {
    QTest::addColumn<int>("cap");        // connections answered
    QTest::addColumn<int>("perAddress"); // from one address
    QTest::addColumn<int>("open");       // silent connections already open, from 127.0.0.1
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<int>("status"); // of the next one's request
    QTest::newRow("the last allowed connection") << 6 << 100 << 5 << QByteArray("127.0.0.2") << 200;
    QTest::newRow("the first past the cap") << 6 << 100 << 6 << QByteArray("127.0.0.2") << 503;
    QTest::newRow("the last of an address's share") << 100 << 5 << 4 << QByteArray("127.0.0.1") << 200;
    QTest::newRow("the first past the share") << 100 << 5 << 5 << QByteArray("127.0.0.1") << 503;
    QTest::newRow("another address beside a full share") << 100 << 5 << 5 << QByteArray("127.0.0.2") << 200;
}

void TestWeb::capsAnswerExactlyPastThem() {
    QFETCH(int, cap);
    QFETCH(int, perAddress);
    QFETCH(int, open);
    QFETCH(QByteArray, from);
    QFETCH(int, status);
    Web::Limits limits;
    limits.maxConnections = cap;
    limits.perAddress = perAddress;
    Serving serving(limits);
    QVERIFY(serving.started);
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < open; ++i)
        silent.push_back(std::make_unique<Client>(serving.Port()));
    QTRY_COMPARE_WITH_TIMEOUT(serving.server->OpenConnections(), open, 3000);
    QCOMPARE(serving.Page(1000, from.constData()), status);
}

void TestWeb::silentConnectionCutAtHeaderTime() {
    // As the server runs: a connection that has sent no whole request 5 s after connecting is cut then, a request
    // that comes whole after 4 s is answered.
    Serving serving;
    QVERIFY(serving.started);
    Client silent(serving.Port());
    Client late(serving.Port());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(late.Send("GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    late.Read(4000);
    QVERIFY(!silent.Closed() && !late.Closed());
    QVERIFY(late.Send("\r\n"));
    QCOMPARE(Status(late.Answer()), 200);
    // The server looks every 1.25 s: cut between 5 and 6.25 s (it was 10 to 12.5 s).
    silent.Read(8000 - static_cast<int>(timer.elapsed()));
    QVERIFY2(silent.Closed() && timer.elapsed() >= 5000 && timer.elapsed() < 7000,
             QByteArray::number(timer.elapsed()).constData());
    QVERIFY(Status(silent.Read(10)) == 0);
}

void TestWeb::limitsFitTheFiles_data() {
    QTest::addColumn<long>("fileLimit");
    QTest::addColumn<long>("openFiles");
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("pastCap");
    QTest::addColumn<int>("streams");
    QTest::addColumn<int>("perAddress");
    // Room: the limit less what is open and the monitor's own 32; one in eight of it past the cap, up to 64.
    // Streams keep their share of the cap, 4,000 of 4,200, rounded down.
    QTest::newRow("the usual hard limit") << 1048576L << 12L << 4200 << 64 << 4000 << 512;
    QTest::newRow("just room for all") << 4308L << 12L << 4200 << 64 << 4000 << 512;
    QTest::newRow("one short") << 4307L << 12L << 4199 << 64 << 3999 << 512;
    QTest::newRow("the soft limit of 1,024") << 1024L << 12L << 916 << 64 << 872 << 512;
    QTest::newRow("ulimit -n 64") << 64L << 12L << 18 << 2 << 17 << 18;
    QTest::newRow("no room at all: one of each still") << 40L << 12L << 1 << 1 << 1 << 1;
    QTest::newRow("limit unknown") << -1L << 12L << 4200 << 64 << 4000 << 512;
}

void TestWeb::limitsFitTheFiles() {
    QFETCH(long, fileLimit);
    QFETCH(long, openFiles);
    QFETCH(int, cap);
    QFETCH(int, pastCap);
    QFETCH(int, streams);
    QFETCH(int, perAddress);
    const Web::Limits fitted = Web::FitToFiles(Web::Limits(), fileLimit, openFiles);
    QCOMPARE(fitted.maxConnections, cap);
    QCOMPARE(fitted.pastCap, pastCap);
    QCOMPARE(fitted.maxStreams, streams);
    QCOMPARE(fitted.perAddress, perAddress);
    // Whatever the library takes in leaves the monitor its own files, wherever there is room for that at all.
    if (fileLimit - openFiles - Web::kOwnFiles >= 2)
        QVERIFY(Web::LibraryConnections(fitted) + openFiles + Web::kOwnFiles <= fileLimit);
}

void TestWeb::capsAnswer503() {
    Web::Limits limits;
    limits.maxConnections = 40;
    limits.maxStreams = 10;
    limits.heartbeatMs = 500; // a stream's client that left is seen at the next comment line
    Serving serving(limits);
    QVERIFY(serving.started);
    std::vector<std::unique_ptr<Client>> streams;
    for (int i = 0; i < 10; ++i) {
        streams.push_back(std::make_unique<Client>(serving.Port()));
        QVERIFY(streams.back()->Send(Get("/events")));
        QVERIFY(Came(streams.back()->Read(2000, [](const QByteArray& b) { return Came(b, "event: state"); }),
                     "event: state"));
    }
    // The eleventh stream: 503 in words, and the page itself is still served.
    Client eleventh(serving.Port());
    QVERIFY(eleventh.Send(Get("/events")));
    const QByteArray refused = eleventh.Answer();
    QCOMPARE(Status(refused), 503);
    QVERIFY(QString::fromUtf8(Body(refused)).contains(QStringLiteral("Сервер занят")));
    QVERIFY(!Header(refused, "Retry-After").isNull());
    QCOMPARE(serving.Page(), 200);

    // Past the connection cap: a request gets 503, and the streams already open still follow the game.
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 35; ++i)
        silent.push_back(std::make_unique<Client>(serving.Port()));
    QTRY_VERIFY_WITH_TIMEOUT(serving.server->OpenConnections() >= 45, 5000);
    QCOMPARE(serving.Page(), 503);
    WriteBoard(serving.game, {QStringLiteral("Первая новость"), QStringLiteral("Новость для всех")});
    for (auto& stream : streams)
        QVERIFY(Came(stream->Read(3000, [](const QByteArray& b) { return Came(b, "Новость для всех"); }),
                     "Новость для всех"));
    silent.clear();
    QTRY_VERIFY_WITH_TIMEOUT(serving.server->OpenConnections() <= 12, 5000);
    QCOMPARE(serving.Page(), 200);
    // A stream that goes frees its place.
    streams.pop_back();
    QTRY_COMPARE_WITH_TIMEOUT(serving.server->OpenStreams(), 9, 5000);
    Client again(serving.Port());
    QVERIFY(again.Send(Get("/events")));
    QCOMPARE(Status(again.Read(2000, [](const QByteArray& b) { return b.contains("\r\n\r\n"); })), 200);
}

void TestWeb::keptAliveAndPipelined_data() {
    QTest::addColumn<QByteArrayList>("requests"); // "METHOD /path", with " close" for Connection: close
    QTest::addColumn<bool>("pipelined");          // all sent at once, before any answer is read
    QTest::addColumn<bool>("closed");             // the server ends the connection after the last answer
    QTest::newRow("the page's files on one connection")
        << QByteArrayList{"GET /", "GET /class.css", "GET /class.js", "GET /icon.png", "GET /chart.js"} << false
        << false;
    QTest::newRow("the chart library twice, pipelined")
        << QByteArrayList{"GET /chart.js", "GET /chart.js"} << true << false;
    QTest::newRow("pipelined, the last closes")
        << QByteArrayList{"GET /chart.js", "GET /state", "GET /chart.js close"} << true << true;
    QTest::newRow("HEAD and GET pipelined")
        << QByteArrayList{"HEAD /chart.js", "GET /chart.js", "HEAD /"} << true << false;
    QTest::newRow("a page not found keeps the connection")
        << QByteArrayList{"GET /nothing", "GET /class.css"} << true << false;
}

void TestWeb::keptAliveAndPipelined() {
    // A browser keeps its connection for the page's files, and may send the next request before the answer has
    // come: each file comes whole, however the requests arrive.
    QFETCH(QByteArrayList, requests);
    QFETCH(bool, pipelined);
    QFETCH(bool, closed);
    Serving serving;
    QVERIFY(serving.started);
    std::map<QByteArray, QByteArray> files;
    for (const Web::Asset& asset : Web::PageAssets())
        files[QByteArray::fromStdString(asset.path)] = asset.body;
    QVERIFY(files.count("/chart.js") == 1 && files["/chart.js"].size() > 150000);
    Client client(serving.Port());
    QList<bool> heads;
    QByteArray all;
    for (const QByteArray& request : requests) {
        const QByteArrayList words = request.split(' ');
        heads << (words[0] == "HEAD");
        all += Asked(words[0], words[1], words.size() > 2);
    }
    QByteArray received;
    if (pipelined) {
        QVERIFY(client.Send(all));
        QTest::qWait(300); // the server meanwhile fills what the connection holds, and waits
        received = client.Read(5000, [&](const QByteArray& b) { return Answers(b, heads).size() == heads.size(); });
    } else {
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const QByteArrayList words = requests[i].split(' ');
            QVERIFY2(client.Send(Asked(words[0], words[1], words.size() > 2)), requests[i].constData());
            received =
                client.Read(3000, [&](const QByteArray& b) { return Answers(b, heads.mid(0, i + 1)).size() > i; });
        }
    }
    const QByteArrayList answers = Answers(received, heads);
    QCOMPARE(answers.size(), requests.size());
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const QByteArrayList words = requests[i].split(' ');
        const QByteArray& answer = answers[i];
        const bool last = i + 1 == answers.size();
        QCOMPARE(Header(answer, "Connection").toLower() == "close", closed && last);
        QVERIFY(!Header(answer, "Content-Security-Policy").isNull());
        if (words[1] == "/nothing") {
            QCOMPARE(Status(answer), 404);
            continue;
        }
        QCOMPARE(Status(answer), 200);
        if (words[1] == "/state")
            continue;
        QCOMPARE(Header(answer, "Content-Length").toLongLong(), files[words[1]].size());
        if (!heads[i])
            QVERIFY2(Body(answer) == files[words[1]], qPrintable(QStringLiteral("%1: %2 of %3 bytes")
                                                                     .arg(QString::fromLatin1(requests[i]))
                                                                     .arg(Body(answer).size())
                                                                     .arg(files[words[1]].size())));
    }
    client.Read(closed ? 2000 : 300);
    QCOMPARE(client.Closed(), closed);
}

void TestWeb::refusalsCarryTheHeaders_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ours"); // answered by the server, with the page's headers; otherwise by the library
    const QByteArray host = "Host: 127.0.0.1\r\n";
    QTest::newRow("a path past 8 KiB") << "GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n"
                                       << 414 << true;
    QTest::newRow("headers past 8 KiB") << "GET / HTTP/1.1\r\n" + host + "X-A: " + QByteArray(9000, 'b') + "\r\n\r\n"
                                        << 431 << true;
    QTest::newRow("path and headers past 8 KiB together")
        << "GET /" + QByteArray(4200, 'a') + " HTTP/1.1\r\n" + host + "X: " + QByteArray(4200, 'b') + "\r\n\r\n"
        << 431 << true;
    // What libmicrohttpd 0.9.75 refuses before the server sees a request, and answers without a way to add to it.
    QTest::newRow("a path past 16 KiB") << "GET /" + QByteArray(20000, 'a') + " HTTP/1.1\r\n" + host + "\r\n"
                                        << 414 << false;
    QTest::newRow("headers past 16 KiB") << "GET / HTTP/1.1\r\n" + host + "X-A: " + QByteArray(20000, 'b') + "\r\n\r\n"
                                         << 431 << false;
    QTest::newRow("HTTP/9.9") << "GET / HTTP/9.9\r\n" + host + "\r\n" << 505 << false;
    QTest::newRow("a header without a colon") << "GET / HTTP/1.1\r\n" + host + "Broken\r\n\r\n" << 400 << false;
    QTest::newRow("a length past 64 bits")
        << "GET / HTTP/1.1\r\n" + host + "Content-Length: 99999999999999999999999\r\n\r\n"
        << 413 << false;
}

void TestWeb::refusalsCarryTheHeaders() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(bool, ours);
    Serving serving;
    QVERIFY(serving.started);
    Client client(serving.Port());
    client.Send(request);
    const QByteArray answer = client.Answer();
    QCOMPARE(Status(answer), status);
    QCOMPARE(Header(answer, "Connection").toLower(), QByteArray("close"));
    if (!ours)
        return;
    QCOMPARE(Header(answer, "Content-Type"), QByteArray("text/plain; charset=utf-8"));
    QVERIFY(Header(answer, "Content-Security-Policy").startsWith("default-src 'none';"));
    QCOMPARE(Header(answer, "X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(Header(answer, "Cache-Control"), QByteArray("no-store"));
    QVERIFY(!Body(answer).contains("<html"));
}

void TestWeb::changesGoAsWhatChanged() {
    // A page following the stream is sent only what changed, the new points of the chart's lines alone; applied
    // to the state it has, that is the state on /state. A page that comes later is sent the whole state.
    Serving serving({}, [](TempGame& game) { PlayToEvent(game, 4); });
    QVERIFY(serving.started);
    Client stream(serving.Port());
    QVERIFY(stream.Send(Get("/events")));
    const QByteArray first = stream.Read(2000, [](const QByteArray& b) { return Came(b, "event: state\ndata: "); });
    QCOMPARE(Events(first).size(), 1);
    const QByteArray whole = Events(first)[0].second;
    QJsonObject state = QJsonDocument::fromJson(whole).object();
    QCOMPARE(state, StateNow(serving.Port()));
    QCOMPARE(state[QStringLiteral("chart")][QStringLiteral("marks")].toArray().size(), 4);

    // A headline of the board's own: the board changes, and the game, its board no longer the journal's, can no
    // longer be continued: the state words say no more that it can.
    QCOMPARE(state[QStringLiteral("clock")][QStringLiteral("detail")].toString(),
             QStringLiteral("Ведущий может её продолжить."));
    WriteBoard(serving.game, {QStringLiteral("Первая новость"), QStringLiteral("Вторая новость")});
    QByteArray got = stream.Read(3000, [](const QByteArray& b) { return Came(b, "Вторая новость"); });
    auto events = Events(got);
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[1].first, QByteArray("change"));
    QJsonObject change = QJsonDocument::fromJson(events[1].second).object();
    QCOMPARE(change.keys(), (QStringList{QStringLiteral("board"), QStringLiteral("clock")}));
    QCOMPARE(change[QStringLiteral("clock")][QStringLiteral("words")].toString(), QStringLiteral("Игра прервана"));
    QCOMPARE(change[QStringLiteral("clock")][QStringLiteral("detail")].toString(), QString());
    QVERIFY2(events[1].second.size() * 10 < whole.size(), QByteArray::number(events[1].second.size()).constData());
    state = Applied(state, change);
    QCOMPARE(state, StateNow(serving.Port()));

    // The prices move (the exchange's programs): the market, and at the end of each line its new points.
    MarketGoods goods{{}, {}, {}};
    for (int r = 1; r <= 16; ++r) {
        goods.quantities.push_back(1000 + 37 * r);
        goods.prices.push_back(r == 3 ? 20.0 : 10 + r);
        goods.elasticities.push_back(0.5 + 0.1 * r);
    }
    WriteMarket(serving.game, goods);
    got = stream.Read(3000, [](const QByteArray& b) { return Events(b).size() >= 3 && b.endsWith("\n\n"); });
    events = Events(got);
    QCOMPARE(events.size(), 3);
    QCOMPARE(events[2].first, QByteArray("change"));
    change = QJsonDocument::fromJson(events[2].second).object();
    QVERIFY(change.contains(QStringLiteral("market")) && change.contains(QStringLiteral("chart")));
    QVERIFY(!change.contains(QStringLiteral("board")));
    const QJsonObject chart = change[QStringLiteral("chart")].toObject();
    QVERIFY(!chart.contains(QStringLiteral("series")) && chart.contains(QStringLiteral("tails")));
    for (const QJsonValue& tail : chart[QStringLiteral("tails")].toArray())
        QVERIFY(tail[QStringLiteral("keep")].toInt() > 0);
    // Even in a game of four events the chart's change is less than half the chart.
    const QByteArray wholeChart =
        Web::Compact(QJsonDocument::fromJson(whole).object()[QStringLiteral("chart")].toObject());
    QVERIFY2(Web::Compact(chart).size() * 2 < wholeChart.size(),
             qPrintable(QStringLiteral("%1 of %2").arg(Web::Compact(chart).size()).arg(wholeChart.size())));
    state = Applied(state, change);
    const QJsonObject now = StateNow(serving.Port());
    QCOMPARE(state, now);
    // Good 3 went from 13 to 20: its line ends at +53.8 %.
    const QJsonArray line =
        now[QStringLiteral("chart")][QStringLiteral("series")][2][QStringLiteral("points")].toArray();
    QCOMPARE(line.last().toArray()[1].toDouble(), Rounded3((20.0 / 13 - 1) * 100));

    // A page that comes now: the whole state at once.
    Client late(serving.Port());
    QVERIFY(late.Send(Get("/events")));
    const auto lateEvents =
        Events(late.Read(2000, [](const QByteArray& b) { return Came(b, "event: state\ndata: "); }));
    QCOMPARE(lateEvents.size(), 1);
    QCOMPARE(lateEvents[0].first, QByteArray("state"));
    QCOMPARE(QJsonDocument::fromJson(lateEvents[0].second).object(), now);
}

void TestWeb::burstEndsAtItsLastState_data() {
    // What comes while a stream is still being sent the first state, as the size of each change in thousandths of
    // the state (0: a state published without its change); then what the stream is sent after that state.
    QTest::addColumn<QList<int>>("burst");
    QTest::addColumn<QByteArrayList>("after"); // "change 2": the event's name and number
    QTest::newRow("changes, each since the one before")
        << QList<int>{1, 1, 1} << QByteArrayList{"change 2", "change 3", "change 4"};
    QTest::newRow("one change") << QList<int>{1} << QByteArrayList{"change 2"};
    QTest::newRow("a state without its change among them") << QList<int>{1, 1, 0, 1} << QByteArrayList{"state 5"};
    // Each replaces the same part: the state stays 8 MB and 0.7 of it, the three changes come to more.
    QTest::newRow("changes larger together than the state") << QList<int>{700, 700, 700} << QByteArrayList{"state 4"};
    QTest::newRow("two large changes, smaller together than the state")
        << QList<int>{400, 400} << QByteArrayList{"change 2", "change 3"};
}

void TestWeb::burstEndsAtItsLastState() {
    // States published faster than a stream is sent them: the stream is sent the newest one, as the changes since
    // the state it has where they are smaller than the whole state, and otherwise whole; either way its page ends
    // with the last state. A page that comes after the burst is sent that state whole.
    QFETCH(QList<int>, burst);
    QFETCH(QByteArrayList, after);
    Web::WebServer server({});
    QString problem;
    QVERIFY(server.Start(*Web::ParseEndpoint(QStringLiteral("127.0.0.1:0"), &problem), &problem));
    // Larger than the socket buffers can take in, so that the first state is still on its way during the burst.
    constexpr qsizetype kPad = 16 << 20;
    QJsonObject state{{QStringLiteral("n"), 1}, {QStringLiteral("pad"), QString(kPad, QLatin1Char('x'))}};
    const QByteArray clock = QByteArrayLiteral("{}");
    server.Publish(Web::Compact(state), clock);
    Client stream(server.Port());
    QVERIFY(stream.Send(Get("/events")));
    QVERIFY(stream.Read(2000, [](const QByteArray& b) { return b.size() >= 65536; }).contains("event: state"));
    for (int i = 0; i < int(burst.size()); ++i) {
        const int n = i + 2;
        // A part of its own each: a change lost on the way leaves the page without it.
        QJsonObject change{{QStringLiteral("n"), n}, {QStringLiteral("k%1").arg(n), n}};
        if (burst[i] > 1)
            change.insert(QStringLiteral("part"), QString(kPad * burst[i] / 1000, QLatin1Char('a' + n)));
        state = Applied(state, change);
        server.Publish(Web::Compact(state), clock, burst[i] == 0 ? QByteArray() : Web::Compact(change));
    }
    const std::uint64_t last = burst.size() + 1;
    const auto ended = [last](const QByteArray& b) {
        // Only where a chunk ends an event: the stream is read in many pieces, each tried.
        if (!b.endsWith("\n\n\r\n"))
            return false;
        const QList<Numbered> events = NumberedEvents(b);
        return !events.isEmpty() && events.last().id == last;
    };
    const QList<Numbered> events = NumberedEvents(stream.Read(10000, ended));
    QVERIFY(!events.isEmpty());
    QCOMPARE(events.first().name, QByteArray("state"));
    QCOMPARE(events.first().id, std::uint64_t{1});
    QByteArrayList sent;
    for (const Numbered& event : events.mid(1))
        if (event.name != "clock")
            sent << event.name + ' ' + QByteArray::number(event.id);
    QCOMPARE(sent, after);
    QCOMPARE(Followed(events), state);

    Client late(server.Port());
    QVERIFY(late.Send(Get("/events")));
    const QList<Numbered> lateEvents = NumberedEvents(late.Read(10000, ended));
    QVERIFY(!lateEvents.isEmpty());
    QCOMPARE(lateEvents.first().name, QByteArray("state"));
    QCOMPARE(lateEvents.first().id, last);
    QCOMPARE(Followed(lateEvents), state);
    server.Stop();
}

void TestWeb::resourceFolderComesBack() {
    // z:\resource removed (a drive restored from a copy) and put back: the page shows the game again.
    Serving serving;
    QVERIFY(serving.started);
    const QString resource = serving.game.z + QStringLiteral("/resource");
    const auto problem = [&] {
        return StateNow(serving.Port())[QStringLiteral("market")][QStringLiteral("problem")].toString();
    };
    QCOMPARE(problem(), QString());
    QVERIFY(QDir(resource).removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(problem(), QStringLiteral("Файлы рынка сейчас не читаются."), 3000);
    QVERIFY(QDir().mkpath(resource + QStringLiteral("/team")));
    SeedMarket(serving.game);
    WriteBoard(serving.game, {QStringLiteral("Снова на месте")});
    QTRY_COMPARE_WITH_TIMEOUT(problem(), QString(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(StateNow(serving.Port())[QStringLiteral("board")][0][QStringLiteral("text")].toString(),
                              QStringLiteral("Снова на месте"), 3000);
    // And it is followed from then on.
    WriteBoard(serving.game, {QStringLiteral("Снова на месте"), QStringLiteral("И дальше")});
    QTRY_COMPARE_WITH_TIMEOUT(StateNow(serving.Port())[QStringLiteral("board")][0][QStringLiteral("text")].toString(),
                              QStringLiteral("И дальше"), 3000);
}

void TestWeb::consoleDeathIsSeenWithoutAFileChanging() {
    // The console killed in the middle of a game changes no file: the page stops counting down all the same.
    QProcess holder; // stands for the console, named in the journal's lock
    Serving serving({}, [&](TempGame& game) {
        PlayToEvent(game, 4);
        // As a console killed leaves its run: no end, no outcome.
        QVERIFY(ScratchJournal(SqliteJournal::kFileName, ScratchJournal::Access::Write)
                    .Exec(QStringLiteral("UPDATE run SET outcome = NULL, ended = NULL")));
        holder.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        QVERIFY(holder.waitForStarted());
        WriteAll(game.work + QLatin1Char('/') + SqliteJournal::kFileName + QStringLiteral(".lock"),
                 QByteArray::number(holder.processId()) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    });
    QVERIFY(serving.started);
    const auto counts = [&] {
        return StateNow(serving.Port())[QStringLiteral("clock")][QStringLiteral("counts")].toString();
    };
    QVERIFY2(counts().startsWith(QStringLiteral("Событий: 4 из 27 — до конца игры около ")), qPrintable(counts()));
    holder.kill();
    QVERIFY(holder.waitForFinished());
    QTRY_COMPARE_WITH_TIMEOUT(counts(), QStringLiteral("Событий: 4 из 27"), 3000);
}

void TestWeb::leftStreamsFreeTheirPlaces() {
    // Browsers that closed their pages (all read, then closed: nothing but the end of the connection comes) free
    // their streams' places soon, long before the next comment line would find them gone.
    Web::Limits limits;
    limits.maxStreams = 3;
    limits.heartbeatMs = 8000;
    limits.requestSeconds = 1;
    Serving serving(limits);
    QVERIFY(serving.started);
    {
        std::vector<std::unique_ptr<Client>> streams;
        for (int i = 0; i < 3; ++i) {
            streams.push_back(std::make_unique<Client>(serving.Port()));
            QVERIFY(streams.back()->Send(Get("/events")));
            QVERIFY(Came(streams.back()->Read(2000, [](const QByteArray& b) { return Came(b, "event: state"); }),
                         "event: state"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(serving.server->OpenStreams(), 3, 2000);
        QTest::qWait(300); // each is waiting for news again
    }
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    while (status != 200 && timer.elapsed() < 4000) {
        Client next(serving.Port());
        QVERIFY(next.Send(Get("/events")));
        status = Status(next.Read(2000, [](const QByteArray& b) { return b.contains("\r\n\r\n"); }));
        if (status != 200)
            QTest::qWait(200);
    }
    QCOMPARE(status, 200);
    QVERIFY2(timer.elapsed() < 2000, QByteArray::number(timer.elapsed()).constData());

    // A client that only stops sending after its request is still there: it goes on getting the news.
    Client reading(serving.Port());
    QVERIFY(reading.Send(Get("/events")));
    QVERIFY(Came(reading.Read(2000, [](const QByteArray& b) { return Came(b, "event: state"); }), "event: state"));
    reading.EndSending();
    reading.Read(1500); // several looks
    QVERIFY(!reading.Closed());
    WriteBoard(serving.game, {QStringLiteral("Первая новость"), QStringLiteral("Ещё читают")});
    QVERIFY(Came(reading.Read(3000, [](const QByteArray& b) { return Came(b, "Ещё читают"); }), "Ещё читают"));
}

void TestWeb::idleConnectionsClose() {
    Web::Limits limits;
    limits.idleSeconds = 1;
    limits.heartbeatMs = 300;
    Serving serving(limits);
    QVERIFY(serving.started);
    Client silent(serving.Port());
    Client stream(serving.Port());
    QVERIFY(stream.Send(Get("/events")));
    QVERIFY(Came(stream.Read(1000, [](const QByteArray& b) { return Came(b, "event: state"); }), "event: state"));
    // A connection that sends nothing goes after its idle time; a quiet stream stays, kept by its comment lines.
    silent.Read(4000);
    QVERIFY(silent.Closed());
    QVERIFY(!stream.Closed());
    const QByteArray beats = StreamText(stream.Read(1000));
    QVERIFY(!stream.Closed());
    QVERIFY2(beats.endsWith("\n\n: \n\n"), beats.right(100).constData());
}

void TestWeb::slowRequestsClose() {
    // A client that sends its request a byte at a time, never silent long enough for the idle time, is ended when
    // its request has not come whole in time; so is a kept-alive connection that asks nothing more.
    Web::Limits limits;
    limits.requestSeconds = 1;
    Serving serving(limits);
    QVERIFY(serving.started);
    Client trickle(serving.Port());
    Client kept(serving.Port());
    QVERIFY(kept.Send("GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    QCOMPARE(Status(kept.Answer()), 200);
    const QByteArray request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + QByteArray(200, 's') + "\r\n\r\n";
    QElapsedTimer timer;
    timer.start();
    for (qsizetype i = 0; i < request.size() && !trickle.Closed() && timer.elapsed() < 6000; ++i) {
        if (!trickle.Send(request.mid(i, 1), 100))
            break;
        trickle.Read(150);
    }
    QVERIFY2(trickle.Closed() && timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(Status(trickle.Read(10)) == 0);
    kept.Read(3000);
    QVERIFY(kept.Closed());
    QCOMPARE(serving.Page(), 200);
}

namespace {

// The real monitor with settings in `config`, ended by SIGTERM after `ms` or when it ends by itself; `meanwhile` gets
// the port of the address it prints.
Program RunMonitor(const QStringList& arguments, const QString& config, int ms,
                   const std::function<void(quint16)>& meanwhile = {}, bool traced = false,
                   const std::function<void()>& child = {}) {
    const auto port = [&meanwhile](const QString& line) {
        const qsizetype at = line.indexOf(QStringLiteral("http://"));
        if (meanwhile && at >= 0)
            meanwhile(static_cast<quint16>(
                line.mid(at).section(QLatin1Char('/'), 2, 2).section(QLatin1Char(':'), -1).toUInt()));
    };
    return RunToFirstLine(arguments, config, ms, port, traced, child);
}

QString Settings(const TempGame& game, const QString& folder) {
    QSettings settings(folder + QStringLiteral("/torvalen/console.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("DriveZ"), game.z);
    settings.setValue(QStringLiteral("DriveC"), game.c);
    settings.sync();
    return folder;
}

} // namespace

void TestWeb::programServesAndRefuses() {
    TempGame game;
    SeedMarket(game);
    QTemporaryDir config;
    Settings(game, config.path());
    const QString monitor = QStringLiteral(TORVALEN_MONITOR);

    // A bare port: the loopback address, printed; SIGTERM ends it with 0.
    int page = 0;
    const Program served =
        RunMonitor({monitor, QStringLiteral("--serve"), QStringLiteral("0"), QStringLiteral("--workdir"), game.work},
                   config.path(), 20000, [&](quint16 port) {
                       Client client(port);
                       client.Send(Get("/state"));
                       page = Status(client.Answer(3000));
                   });
    QVERIFY2(served.out.startsWith(QStringLiteral("Вид для класса: http://127.0.0.1:")), qPrintable(served.out));
    QCOMPARE(page, 200);
    QCOMPARE(served.status, 0);

    // A port in use: a Russian message and status 1.
    Serving other;
    const Program busy =
        RunMonitor({monitor, QStringLiteral("--serve"), QStringLiteral("127.0.0.1:%1").arg(other.Port()),
                    QStringLiteral("--workdir"), game.work},
                   config.path(), 10000);
    QCOMPARE(busy.status, 1);
    QVERIFY2(busy.err.contains(QStringLiteral("порт уже занят")), qPrintable(busy.err));
    // An address that is not this computer's: one of the documentation networks' that no interface here has.
    QString foreignAddress;
    const QList<QHostAddress> local = QNetworkInterface::allAddresses();
    for (const char* candidate : {"203.0.113.77", "198.51.100.77", "192.0.2.77"})
        if (foreignAddress.isEmpty() && !local.contains(QHostAddress(QLatin1String(candidate))))
            foreignAddress = QLatin1String(candidate);
    const Program foreign = RunMonitor({monitor, QStringLiteral("--serve"), foreignAddress + QStringLiteral(":8080"),
                                        QStringLiteral("--workdir"), game.work},
                                       config.path(), 10000);
    QCOMPARE(foreign.status, 1);
    QVERIFY2(foreign.err.contains(QStringLiteral("нет такого адреса")), qPrintable(foreign.err));
    // Not an address at all; and no port after --serve.
    const Program bad = RunMonitor({monitor, QStringLiteral("--serve"), QStringLiteral("школа")}, config.path(), 10000);
    QCOMPARE(bad.status, 2);
    QVERIFY2(bad.err.contains(QStringLiteral("не номер порта")), qPrintable(bad.err));
    const Program none = RunMonitor({monitor, QStringLiteral("--serve")}, config.path(), 10000);
    QCOMPARE(none.status, 2);
}

void TestWeb::fileLimits_data() {
    QTest::addColumn<int>("soft");
    QTest::addColumn<int>("hard");
    QTest::addColumn<bool>("all"); // every one of the 100 pages follows the game
    QTest::newRow("a low soft limit, raised") << 64 << 8192 << true;
    QTest::newRow("a low hard limit") << 64 << 64 << false;
}

void TestWeb::fileLimits() {
    // The real monitor with a limit of 64 open files, and 100 pages at once. Raised where the hard limit allows,
    // every page follows the game; where it does not, each page is answered at once, those past what fits are told
    // the server is busy, and the monitor still reads the game: the pages that follow see it.
    QFETCH(int, soft);
    QFETCH(int, hard);
    QFETCH(bool, all);
    TempGame game;
    SeedMarket(game);
    WriteBoard(game, {QStringLiteral("Первая новость")});
    QTemporaryDir config;
    Settings(game, config.path());
    int following = 0, busy = 0, unanswered = 0;
    QString market = QStringLiteral("unread");
    bool news = false;
    const Program served = RunMonitor(
        {QStringLiteral(TORVALEN_MONITOR), QStringLiteral("--serve"), QStringLiteral("0"), QStringLiteral("--workdir"),
         game.work},
        config.path(), 20000,
        [&](quint16 port) {
            std::vector<std::unique_ptr<Client>> pages;
            for (int i = 0; i < 100; ++i) {
                pages.push_back(std::make_unique<Client>(port));
                pages.back()->Send(Get("/events"));
            }
            std::vector<int> statuses(pages.size(), 0);
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 5000 && std::count(statuses.begin(), statuses.end(), 0) > 0)
                for (std::size_t i = 0; i < pages.size(); ++i)
                    if (statuses[i] == 0)
                        statuses[i] =
                            Status(pages[i]->Read(1, [](const QByteArray& b) { return b.contains("\r\n\r\n"); }));
            following = static_cast<int>(std::count(statuses.begin(), statuses.end(), 200));
            busy = static_cast<int>(std::count(statuses.begin(), statuses.end(), 503));
            unanswered = static_cast<int>(std::count(statuses.begin(), statuses.end(), 0));
            // The game moves on: the pages that follow have it, and the market is read as ever.
            WriteBoard(game, {QStringLiteral("Первая новость"), QStringLiteral("Вторая новость")});
            news = following > 0;
            for (std::size_t i = 0; i < pages.size(); ++i)
                if (statuses[i] == 200)
                    news = news &&
                           Came(pages[i]->Read(3000, [](const QByteArray& b) { return Came(b, "Вторая новость"); }),
                                "Вторая новость");
            pages.clear();
            QTest::qWait(300);
            market = StateNow(port)[QStringLiteral("market")][QStringLiteral("problem")].toString();
        },
        false,
        [soft, hard] {
            const rlimit files{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
    QCOMPARE(served.status, 0);
    QCOMPARE(unanswered, 0);
    QVERIFY(news);
    QCOMPARE(market, QString());
    if (all) {
        QCOMPARE(following, 100);
        QVERIFY2(!served.err.contains(QStringLiteral("ulimit")), qPrintable(served.err));
    } else {
        // Never more than the limit leaves beside the monitor's own files.
        QVERIFY2(following >= 1 && following <= 64 - Web::kOwnFiles && busy == 100 - following,
                 qPrintable(QStringLiteral("%1 following, %2 busy").arg(following).arg(busy)));
        QVERIFY2(served.err.contains(QStringLiteral("не больше 64 файлов")), qPrintable(served.err));
    }
}

void TestWeb::readsNoFileOutsideItsTable() {
    // The real server under strace: after the paths meant to leave the page, no such file was ever opened or looked
    // at. The names carry a mark that no file of the game or the system has.
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    // A container without the right to trace refuses strace itself.
    if (QProcess::execute(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                                   QStringLiteral("/dev/null"), QStringLiteral("/bin/true")}) != 0)
        QSKIP("strace may not trace a process here");
    TempGame game;
    SeedMarket(game);
    QTemporaryDir config;
    Settings(game, config.path());
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("trace"));
    const QString mark = QStringLiteral("zq19mark");
    WriteAll(game.z + QLatin1Char('/') + mark, "secret");
    int answered = 0;
    const Program served = RunMonitor(
        {strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"), QStringLiteral("trace=%file"),
         QStringLiteral("-o"), log, QStringLiteral(TORVALEN_MONITOR), QStringLiteral("--serve"), QStringLiteral("0"),
         QStringLiteral("--workdir"), game.work},
        config.path(), 60000,
        [&](quint16 port) {
            for (const QByteArray& path :
                 {QByteArray("/../") + mark.toLatin1(), "/%2e%2e/" + mark.toLatin1(), "/" + mark.toLatin1(),
                  "/..%2f..%2fz%2f" + mark.toLatin1(), "/" + game.z.toLatin1() + "/" + mark.toLatin1(),
                  "/chart.js/../" + mark.toLatin1(), "/" + QByteArray(5000, '.') + mark.toLatin1()}) {
                Client client(port);
                client.Send(Get(path));
                answered += Status(client.Answer(3000)) == 404 ? 1 : 0;
            }
        },
        true);
    QCOMPARE(answered, 7);
    QCOMPARE(served.status, 0);
    const QByteArray trace = ReadAll(log);
    QVERIFY(trace.contains("openat("));
    QVERIFY2(!trace.contains(mark.toLatin1()), trace.mid(trace.indexOf(mark.toLatin1()) - 200, 400).constData());
    QVERIFY(!trace.contains("passwd"));
}

QTEST_MAIN(TestWeb)
#include "tst_web.moc"
