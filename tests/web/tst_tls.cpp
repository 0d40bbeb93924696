// SPDX-License-Identifier: GPL-3.0-or-later
// HTTPS with the school's certificate and key: a client that checks the certificate gets the page and the JSON
// interface, plain HTTP to that port gets nothing, every file that is no certificate or key of its kind is refused by
// name, no copy of the key's text stays in memory once the server has it, and the exchange program takes both files
// or neither and closes its listening socket exactly once. The certificates are made here, by openssl; curl is the
// client.
#include "support/Support.h"

#include "web/WebServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Fetched {
    int exit = -1;  // curl's own: 0, 60 for a certificate it does not trust, 52 for an empty reply...
    int status = 0; // HTTP's, 0 when none came
    QByteArray body;
    QString err;
};

// A real client: curl, trusting only `ca` when given (and otherwise the system's authorities).
Fetched Curl(const QString& url, const QString& ca = {}, const QByteArray& post = {}) {
    QStringList arguments{QStringLiteral("-sS"), QStringLiteral("-m"), QStringLiteral("10"), QStringLiteral("-w"),
                          QStringLiteral("\n%{http_code}")};
    if (!ca.isEmpty())
        arguments << QStringLiteral("--cacert") << ca;
    if (!post.isNull())
        arguments << QStringLiteral("-H") << QStringLiteral("Content-Type: application/json")
                  << QStringLiteral("--data-binary") << QString::fromUtf8(post);
    arguments << url;
    QProcess curl;
    curl.start(QStringLiteral("curl"), arguments);
    Fetched fetched;
    if (!curl.waitForFinished(15000))
        return fetched;
    fetched.exit = curl.exitCode();
    const QByteArray out = curl.readAllStandardOutput();
    const qsizetype end = out.lastIndexOf('\n');
    fetched.body = out.left(end);
    fetched.status = out.mid(end + 1).toInt();
    fetched.err = QString::fromLocal8Bit(curl.readAllStandardError());
    return fetched;
}

QString Settings(const TempGame& game, const QString& folder) {
    QSettings settings(folder + QStringLiteral("/torvalen/console.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("DriveZ"), game.z);
    settings.setValue(QStringLiteral("DriveC"), game.c);
    settings.sync();
    return folder;
}

// How many times this process's writable memory holds `first` followed at once by `second`. The needle is given in
// two halves, kept apart, so that it is never whole in memory but where a copy of the key is. Where there is one, the
// count is more than the copies: what is read goes through a buffer that is itself in that memory.
int CopiesInMemory(const std::string& first, const std::string& second) {
    const QList<QByteArray> regions = ReadAll(QStringLiteral("/proc/self/maps")).split('\n');
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0)
        return -1;
    const std::size_t needle = first.size() + second.size();
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> buffer(kChunk + needle);
    int copies = 0;
    for (const QByteArray& region : regions) {
        const QList<QByteArray> fields = region.simplified().split(' ');
        if (fields.size() < 2 || !fields[1].startsWith("rw") || region.contains("[vvar]") ||
            region.contains("[vsyscall]"))
            continue;
        const QList<QByteArray> bounds = fields[0].split('-');
        if (bounds.size() != 2)
            continue;
        const std::uint64_t start = bounds[0].toULongLong(nullptr, 16);
        const std::uint64_t end = bounds[1].toULongLong(nullptr, 16);
        // The sanitizers' shadow: terabytes reserved, never a copy of anything.
        if (end - start > (std::uint64_t(1) << 30))
            continue;
        std::size_t carried = 0;
        for (std::uint64_t at = start; at < end; at += kChunk) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
            const ssize_t got = ::pread(memory, buffer.data() + carried, want, static_cast<off_t>(at));
            if (got <= 0)
                break;
            const std::size_t filled = carried + static_cast<std::size_t>(got);
            for (std::size_t i = 0; i + needle <= filled; ++i)
                if (buffer[i] == first[0] && std::memcmp(buffer.data() + i, first.data(), first.size()) == 0 &&
                    std::memcmp(buffer.data() + i + first.size(), second.data(), second.size()) == 0)
                    ++copies;
            carried = std::min(filled, needle - 1);
            std::memmove(buffer.data(), buffer.data() + filled - carried, carried);
        }
    }
    ::close(memory);
    // What was read is a copy of this memory: no trace of it stays behind.
    explicit_bzero(buffer.data(), buffer.size());
    return copies;
}

} // namespace

class TestTls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void servesThePageAndTheInterfaceOverHttps();
    void plainHttpToTheTlsPortGetsNothing();
    void refusesWhatIsNoCertificateOrKey_data();
    void refusesWhatIsNoCertificateOrKey();
    void takesTheKeysASchoolHas_data();
    void takesTheKeysASchoolHas();
    void refusesAFileItMayNotRead_data();
    void refusesAFileItMayNotRead();
    void refusesAKeyOfAnotherCertificateAtStart();
    void leavesNoCopyOfTheKeyInMemory();
    void exchangeTakesBothFilesOrNeither_data();
    void exchangeTakesBothFilesOrNeither();
    void exchangeServesAndClosesItsSocketOnce_data();
    void exchangeServesAndClosesItsSocketOnce();

private:
    QString File(const QString& name) const { return dir_.filePath(name); }
    // A server of one page and an interface that echoes what it is sent, over HTTPS with `tls`.
    std::unique_ptr<Web::WebServer> Serve(Web::Tls tls);

    QTemporaryDir dir_;
    QString openssl_;
};

void TestTls::initTestCase() {
    openssl_ = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl_.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        QSKIP("openssl or curl is not installed (scripts/test.sh installs them)");
    QVERIFY(dir_.isValid());
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.start(openssl_, arguments);
        return process.waitForFinished(30000) && process.exitCode() == 0;
    };
    // A certificate for this computer's loopback address, its own authority; a key of another; the first key
    // encrypted, and in the older form of its kind.
    QVERIFY(
        run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"), QStringLiteral("cert.pem"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")}));
    QVERIFY(
        run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"), QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-out"), QStringLiteral("other.pem")}));
    QVERIFY(run({QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("key.pem"), QStringLiteral("-aes256"),
                 QStringLiteral("-passout"), QStringLiteral("pass:school"), QStringLiteral("-out"),
                 QStringLiteral("encrypted.pem")}));
    QVERIFY(run({QStringLiteral("ec"), QStringLiteral("-in"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                 QStringLiteral("traditional.pem")}));
    for (const char* key : {"key.pem", "other.pem", "encrypted.pem", "traditional.pem"})
        QVERIFY(QFile::setPermissions(File(QLatin1String(key)), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(ReadAll(File(QStringLiteral("traditional.pem"))).startsWith("-----BEGIN EC PRIVATE KEY-----"));
}

std::unique_ptr<Web::WebServer> TestTls::Serve(Web::Tls tls) {
    auto server = std::make_unique<Web::WebServer>(std::vector<Web::Asset>{
        {"/", "text/html; charset=utf-8", QByteArray("<!doctype html><title>Станция</title>")}});
    server->Handle(
        "/api/",
        [](const Web::Request& request, const Web::Respond& respond) {
            respond(
                {200, "{\"path\":\"" + QByteArray::fromStdString(request.path) + "\",\"got\":" + request.body + "}"});
        },
        1024);
    QString why;
    if (!server->UseTls(std::move(tls), &why)) {
        qWarning().noquote() << why;
        return nullptr;
    }
    Web::Endpoint endpoint = *Web::ParseEndpoint(QStringLiteral("0"), &why);
    if (!server->Start(endpoint, &why)) {
        qWarning().noquote() << why;
        return nullptr;
    }
    return server;
}

void TestTls::servesThePageAndTheInterfaceOverHttps() {
    QString why;
    std::optional<Web::Tls> tls =
        Web::Tls::Read(File(QStringLiteral("cert.pem")), File(QStringLiteral("key.pem")), &why);
    QVERIFY2(tls, qPrintable(why));
    const std::unique_ptr<Web::WebServer> server = Serve(std::move(*tls));
    QVERIFY(server);
    const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(server->Port());
    QCOMPARE(server->Address(), base);

    const Fetched page = Curl(base, File(QStringLiteral("cert.pem")));
    QVERIFY2(page.exit == 0, qPrintable(page.err));
    QCOMPARE(page.status, 200);
    QCOMPARE(page.body, QByteArray("<!doctype html><title>Станция</title>"));
    const Fetched answer = Curl(base + QStringLiteral("api/trade"), File(QStringLiteral("cert.pem")),
                                R"({"good":3,"side":"buy","quantity":7})");
    QVERIFY2(answer.exit == 0, qPrintable(answer.err));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, QByteArray(R"({"path":"/api/trade","got":{"good":3,"side":"buy","quantity":7}})"));
    // The client does check: without the school's certificate as its authority it refuses the server.
    const Fetched untrusted = Curl(base);
    QCOMPARE(untrusted.exit, 60);
    QCOMPARE(untrusted.status, 0);
}

void TestTls::plainHttpToTheTlsPortGetsNothing() {
    QString why;
    std::optional<Web::Tls> tls =
        Web::Tls::Read(File(QStringLiteral("cert.pem")), File(QStringLiteral("key.pem")), &why);
    QVERIFY2(tls, qPrintable(why));
    const std::unique_ptr<Web::WebServer> server = Serve(std::move(*tls));
    QVERIFY(server);
    const Fetched plain = Curl(QStringLiteral("http://127.0.0.1:%1/api/teams").arg(server->Port()));
    QVERIFY2(plain.exit != 0, qPrintable(plain.body));
    QCOMPARE(plain.status, 0);
    QVERIFY(plain.body.isEmpty());
    // And the server goes on serving HTTPS.
    const Fetched after = Curl(server->Address(), File(QStringLiteral("cert.pem")));
    QCOMPARE(after.status, 200);
}

void TestTls::refusesWhatIsNoCertificateOrKey_data() {
    QTest::addColumn<bool>("key");         // the bad file is the key's, or the certificate's
    QTest::addColumn<QString>("plant");    // what stands at its path
    QTest::addColumn<QString>("expected"); // in the message, beside the file's path

    QTest::newRow("no certificate") << false << "missing"
                                    << "не найден";
    QTest::newRow("no key") << true << "missing"
                            << "не найден";
    QTest::newRow("certificate a link") << false << "link"
                                        << "стоит символическая ссылка";
    QTest::newRow("key a link") << true << "link"
                                << "стоит символическая ссылка";
    QTest::newRow("key a dangling link") << true << "dangling"
                                         << "стоит символическая ссылка";
    QTest::newRow("certificate a folder") << false << "folder"
                                          << "стоит папка";
    QTest::newRow("key a folder") << true << "folder"
                                  << "стоит папка";
    QTest::newRow("certificate a FIFO") << false << "fifo"
                                        << "стоит именованный канал";
    QTest::newRow("key a FIFO") << true << "fifo"
                                << "стоит именованный канал";
    QTest::newRow("certificate empty") << false << "empty"
                                       << "пуст";
    QTest::newRow("key empty") << true << "empty"
                               << "пуст";
    QTest::newRow("certificate not PEM") << false << "text"
                                         << "нет сертификата в формате PEM";
    QTest::newRow("certificate a key") << false << "key.pem"
                                       << "нет сертификата в формате PEM";
    QTest::newRow("key not PEM") << true << "text"
                                 << "нет закрытого ключа в формате PEM";
    QTest::newRow("key a certificate") << true << "cert.pem"
                                       << "нет закрытого ключа в формате PEM";
    QTest::newRow("key encrypted") << true << "encrypted.pem"
                                   << "зашифрован паролем";
    QTest::newRow("key too large") << true << "large"
                                   << "слишком велик";
    QTest::newRow("key readable by all") << true << "0644"
                                         << "открыт другим пользователям (права 0644)";
    QTest::newRow("key writable by all") << true << "0602"
                                         << "открыт другим пользователям (права 0602)";
    QTest::newRow("key for root's group to write") << true << "0660"
                                                   << "открыт другим пользователям (права 0660)";
    QTest::newRow("key of a user's group") << true << "0640 nobody"
                                           << "открыт другим пользователям (права 0640)";
}

void TestTls::refusesWhatIsNoCertificateOrKey() {
    QFETCH(bool, key);
    QFETCH(QString, plant);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString bad = dir.filePath(key ? QStringLiteral("ключ.pem") : QStringLiteral("сертификат.pem"));
    const QString original = File(key ? QStringLiteral("key.pem") : QStringLiteral("cert.pem"));
    if (plant == QLatin1String("link"))
        QVERIFY(PlantLink(bad, original));
    else if (plant == QLatin1String("dangling"))
        QVERIFY(PlantDanglingLink(bad));
    else if (plant == QLatin1String("folder"))
        QVERIFY(PlantFolder(bad));
    else if (plant == QLatin1String("fifo"))
        QVERIFY(PlantFifo(bad));
    else if (plant == QLatin1String("empty"))
        WriteAll(bad, {});
    else if (plant == QLatin1String("text"))
        WriteAll(bad, "Сертификат школы: спросите у администратора.\n");
    else if (plant == QLatin1String("large"))
        WriteAll(bad, ReadAll(original) + QByteArray(1 << 20, '\n'));
    else if (plant.endsWith(QLatin1String(".pem")))
        WriteAll(bad, ReadAll(File(plant)));
    else if (plant[0] == QLatin1Char('0')) {
        WriteAll(bad, ReadAll(original));
        if (plant.endsWith(QLatin1String(" nobody"))) {
            if (::geteuid() != 0)
                QSKIP("only root gives a file to another user");
            QVERIFY(::chown(QFile::encodeName(bad).constData(), 65534, 65534) == 0);
        }
    }
    // A key's file is its owner's alone, but where the row is about its mode.
    const bool regular = plant[0] == QLatin1Char('0') || plant == QLatin1String("empty") ||
                         plant == QLatin1String("text") || plant == QLatin1String("large") ||
                         plant.endsWith(QLatin1String(".pem"));
    if (key && regular)
        QVERIFY(::chmod(QFile::encodeName(bad).constData(),
                        plant[0] == QLatin1Char('0') ? plant.left(4).toUInt(nullptr, 8) : 0600) == 0);
    const QString certificate = key ? File(QStringLiteral("cert.pem")) : bad;
    const QString keyFile = key ? bad : File(QStringLiteral("key.pem"));
    const QByteArray before =
        plant == QLatin1String("fifo") || plant == QLatin1String("folder") ? QByteArray() : ReadAll(bad);
    QString why;
    QElapsedTimer timer;
    timer.start();
    const std::optional<Web::Tls> tls = Web::Tls::Read(certificate, keyFile, &why);
    QVERIFY2(!tls, qPrintable(plant));
    QVERIFY2(timer.elapsed() < 5000, "the reading waited on the file");
    QVERIFY2(why.contains(bad), qPrintable(why));
    QVERIFY2(why.contains(expected), qPrintable(why));
    QVERIFY2(why.contains(key ? QStringLiteral("ключа") : QStringLiteral("сертификата")), qPrintable(why));
    // Nothing of a key is ever in a message.
    QVERIFY(!why.contains(QStringLiteral("MIG")));
    if (!before.isNull())
        QCOMPARE(ReadAll(bad), before);
}

void TestTls::takesTheKeysASchoolHas_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<uint>("mode");
    QTest::newRow("its owner's") << "key.pem" << 0600u;
    QTest::newRow("its owner's, read-only") << "key.pem" << 0400u;
    QTest::newRow("root's, read by root's group (ssl-cert)") << "key.pem" << 0640u;
    QTest::newRow("in the older form of its kind") << "traditional.pem" << 0600u;
}

void TestTls::takesTheKeysASchoolHas() {
    QFETCH(QString, key);
    QFETCH(uint, mode);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("school.key"));
    WriteAll(file, ReadAll(File(key)));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), mode) == 0);
    if ((mode & 0070) != 0 && ::geteuid() != 0)
        QSKIP("the group may read only a key of root's");
    QString why;
    std::optional<Web::Tls> tls = Web::Tls::Read(File(QStringLiteral("cert.pem")), file, &why);
    QVERIFY2(tls, qPrintable(why));
    const std::unique_ptr<Web::WebServer> server = Serve(std::move(*tls));
    QVERIFY(server);
    QCOMPARE(Curl(server->Address(), File(QStringLiteral("cert.pem"))).status, 200);
}

void TestTls::refusesAFileItMayNotRead_data() {
    QTest::addColumn<bool>("key");
    QTest::newRow("certificate") << false;
    QTest::newRow("key") << true;
}

void TestTls::refusesAFileItMayNotRead() {
    TORVALEN_RUN_UNPRIVILEGED();
    QFETCH(bool, key);
    const QString bad = File(key ? QStringLiteral("key.pem") : QStringLiteral("cert.pem"));
    QVERIFY(QFile::setPermissions(bad, QFileDevice::WriteOwner));
    QString why;
    const std::optional<Web::Tls> tls =
        Web::Tls::Read(File(QStringLiteral("cert.pem")), File(QStringLiteral("key.pem")), &why);
    QVERIFY(QFile::setPermissions(bad, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(!tls);
    QVERIFY2(why.contains(QStringLiteral("Нет прав на чтение файла %1 %2")
                              .arg(key ? QStringLiteral("ключа") : QStringLiteral("сертификата"), bad)),
             qPrintable(why));
}

void TestTls::refusesAKeyOfAnotherCertificateAtStart() {
    // Each file is PEM of its kind: only GnuTLS, at the start, can tell that the two do not go together.
    QString why;
    std::optional<Web::Tls> tls =
        Web::Tls::Read(File(QStringLiteral("cert.pem")), File(QStringLiteral("other.pem")), &why);
    QVERIFY2(tls, qPrintable(why));
    Web::WebServer server({});
    QVERIFY(server.UseTls(std::move(*tls), &why));
    QVERIFY(!server.Start(*Web::ParseEndpoint(QStringLiteral("0"), &why), &why));
    QVERIFY2(why.contains(File(QStringLiteral("cert.pem"))) && why.contains(File(QStringLiteral("other.pem"))),
             qPrintable(why));
    QVERIFY2(why.contains(QStringLiteral("не приняла")), qPrintable(why));
    // The key is gone with the failed start: a second try says so rather than serving plain HTTP.
    QVERIFY(!server.Start(*Web::ParseEndpoint(QStringLiteral("0"), &why), &why));
    QVERIFY2(why.contains(QStringLiteral("стёрт")), qPrintable(why));
}

void TestTls::leavesNoCopyOfTheKeyInMemory() {
    // A key of its own, which no other test has read into this process.
    QProcess made;
    made.setWorkingDirectory(dir_.path());
    made.start(openssl_, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                          QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                          QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("memory-key.pem"),
                          QStringLiteral("-out"), QStringLiteral("memory-cert.pem"), QStringLiteral("-days"),
                          QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                          QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    QVERIFY(made.waitForFinished(30000) && made.exitCode() == 0);
    const QString certificate = File(QStringLiteral("memory-cert.pem"));
    const QString keyFile = File(QStringLiteral("memory-key.pem"));
    QVERIFY(QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The needle: 41 characters of the key's text as it stands in its file, across the end of its second line, taken
    // apart into two halves and the file's bytes wiped. GnuTLS's own decoding copies the text without its line ends
    // and frees it unwiped (EC keys, GnuTLS 3.7): that copy is the library's, out of reach, and not looked for here.
    std::string first, second;
    {
        char bytes[4096];
        const int fd = ::open(QFile::encodeName(keyFile).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const ssize_t got = ::read(fd, bytes, sizeof bytes);
        ::close(fd);
        QVERIFY(got > 0);
        const char* end = bytes + got;
        const char* header = static_cast<const char*>(std::memchr(bytes, '\n', static_cast<std::size_t>(got)));
        QVERIFY(header != nullptr);
        const char* line = static_cast<const char*>(std::memchr(header + 1, '\n', end - header - 1));
        QVERIFY(line != nullptr && line - header > 21 && line + 21 < end);
        first.assign(line - 20, 21);
        second.assign(line + 1, 20);
        explicit_bzero(bytes, sizeof bytes);
    }
    QCOMPARE(CopiesInMemory(first, second), 0);
    QString why;
    {
        // Read and never served: the copy goes with the object.
        std::optional<Web::Tls> tls = Web::Tls::Read(certificate, keyFile, &why);
        QVERIFY2(tls, qPrintable(why));
        QVERIFY(CopiesInMemory(first, second) > 0);
    }
    QCOMPARE(CopiesInMemory(first, second), 0);

    std::optional<Web::Tls> tls = Web::Tls::Read(certificate, keyFile, &why);
    QVERIFY2(tls, qPrintable(why));
    Web::WebServer server({});
    QVERIFY(server.UseTls(std::move(*tls), &why));
    tls.reset();
    QVERIFY(CopiesInMemory(first, second) > 0);
    QVERIFY2(server.Start(*Web::ParseEndpoint(QStringLiteral("0"), &why), &why), qPrintable(why));
    // Served, and no copy of the key's text left anywhere in this process.
    QCOMPARE(Curl(server.Address(), certificate).status, 404);
    QCOMPARE(CopiesInMemory(first, second), 0);
}

void TestTls::exchangeTakesBothFilesOrNeither_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a certificate alone") << QStringList{QStringLiteral("--tls-cert"), QStringLiteral("cert.pem")}
                                         << "--tls-cert и --tls-key задаются вместе";
    QTest::newRow("a key alone") << QStringList{QStringLiteral("--tls-key"), QStringLiteral("key.pem")}
                                 << "--tls-cert и --tls-key задаются вместе";
    QTest::newRow("a certificate without its file")
        << QStringList{QStringLiteral("--tls-key"), QStringLiteral("key.pem"), QStringLiteral("--tls-cert")}
        << "после --tls-cert нужен файл";
    QTest::newRow("a key readable by all") << QStringList{QStringLiteral("--tls-cert"), QStringLiteral("cert.pem"),
                                                          QStringLiteral("--tls-key"), QStringLiteral("open.pem")}
                                           << "Файл ключа open.pem открыт другим пользователям (права 0644)";
    QTest::newRow("a missing certificate") << QStringList{QStringLiteral("--tls-cert"), QStringLiteral("none.pem"),
                                                          QStringLiteral("--tls-key"), QStringLiteral("key.pem")}
                                           << "Файл сертификата none.pem не найден";
}

void TestTls::exchangeTakesBothFilesOrNeither() {
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    TempGame game;
    SeedMarket(game);
    QTemporaryDir config;
    Settings(game, config.path());
    WriteAll(File(QStringLiteral("open.pem")), ReadAll(File(QStringLiteral("key.pem"))));
    QVERIFY(QFile::setPermissions(File(QStringLiteral("open.pem")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                        QFileDevice::ReadGroup |
                                                                        QFileDevice::ReadOther));
    // The files named as a school would, from the folder that holds them.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    const Program refused = RunToFirstLine(QStringList{QStringLiteral(TORVALEN_EXCHANGE), QStringLiteral("--serve"),
                                                       QStringLiteral("0"), QStringLiteral("--workdir"), game.work} +
                                               options,
                                           config.path(), 10000);
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains(expected), qPrintable(refused.err));
    QVERIFY2(refused.out.isEmpty(), qPrintable(refused.out));
    // Refused before the exchange opened: its ledger was never made.
    QVERIFY(!QFile::exists(game.work + QLatin1Char('/') + GameFacts::kExchangeLedgerFile));
}

void TestTls::exchangeServesAndClosesItsSocketOnce_data() {
    QTest::addColumn<QString>("key"); // none: plain HTTP
    QTest::addColumn<int>("status");
    QTest::newRow("HTTPS") << "key.pem" << 0;
    QTest::newRow("HTTP") << "" << 0;
    QTest::newRow("a key of another certificate") << "other.pem" << 1;
}

void TestTls::exchangeServesAndClosesItsSocketOnce() {
    // The listening socket is the library's to close: the program under strace closes it once, and never a
    // descriptor that is no longer open (or, worse, one open again for something else).
    QFETCH(QString, key);
    QFETCH(int, status);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    if (QProcess::execute(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                                   QStringLiteral("/dev/null"), QStringLiteral("/bin/true")}) != 0)
        QSKIP("strace may not trace a process here");
    TempGame game;
    SeedMarket(game);
    QTemporaryDir config;
    Settings(game, config.path());
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("trace"));
    QStringList arguments{strace,
                          QStringLiteral("-f"),
                          QStringLiteral("-qq"),
                          QStringLiteral("-yy"),
                          QStringLiteral("-e"),
                          QStringLiteral("trace=listen,close"),
                          QStringLiteral("-o"),
                          log,
                          QStringLiteral(TORVALEN_EXCHANGE),
                          QStringLiteral("--serve"),
                          QStringLiteral("0"),
                          QStringLiteral("--workdir"),
                          game.work};
    if (!key.isEmpty())
        arguments << QStringLiteral("--tls-cert") << File(QStringLiteral("cert.pem")) << QStringLiteral("--tls-key")
                  << File(key);
    Fetched teams;
    const Program served = RunToFirstLine(
        arguments, config.path(), 20000,
        [&](const QString& line) {
            const QRegularExpressionMatch address =
                QRegularExpression(QStringLiteral("https?://127\\.0\\.0\\.1:\\d+/")).match(line);
            if (address.hasMatch())
                teams = Curl(address.captured() + QStringLiteral("api/teams"), File(QStringLiteral("cert.pem")));
        },
        true);
    QCOMPARE(served.status, status);
    if (status == 0) {
        QVERIFY2(served.out.contains(key.isEmpty() ? QStringLiteral("http://127.0.0.1:")
                                                   : QStringLiteral("https://127.0.0.1:")),
                 qPrintable(served.out));
        QVERIFY2(teams.status == 200 && teams.body.startsWith("{\"teams\":"), qPrintable(teams.err + teams.body));
    } else
        QVERIFY2(served.err.contains(QStringLiteral("не приняла")) && served.err.contains(File(key)),
                 qPrintable(served.err));

    const QString trace = QString::fromUtf8(ReadAll(log));
    const QRegularExpressionMatch listening =
        QRegularExpression(QStringLiteral("listen\\((\\d+)<(TCP:\\[127\\.0\\.0\\.1:\\d+\\])>")).match(trace);
    QVERIFY2(listening.hasMatch(), qPrintable(trace.right(2000)));
    const QString closing = QStringLiteral("close(%1<%2>)").arg(listening.captured(1), listening.captured(2));
    QCOMPARE(trace.count(closing), 1);
    const QRegularExpressionMatch twice =
        QRegularExpression(QStringLiteral("close\\(\\d+\\)\\s+= -1 EBADF")).match(trace);
    QVERIFY2(!twice.hasMatch(), qPrintable(trace.mid(std::max<qsizetype>(0, twice.capturedStart() - 600), 800)));
}

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
