// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebServer.h"

#include <microhttpd.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace Web {

namespace {

// Only the page's own files, nothing inline, no frame around it, no form, no other origin.
constexpr const char kPolicy[] = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                 "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr const char kBeat[] = ": \n\n";
// A browser that lost the stream asks again after this long.
constexpr const char kHello[] = "retry: 2000\n\n";
// A connection past its address's share is answered 503 when its request comes this soon, and cut when none does:
// a crowd of silent ones from one address must leave the library's places to the others at once.
constexpr std::chrono::milliseconds kOverGrace{100};
constexpr std::chrono::milliseconds kOverLook{50};

// A request's state in the library's pointer for it: seen (its headers whole, the answer waits for the request's
// end), or answered.
char kSeen = 0;
char kAnswered = 0;

void Secure(MHD_Response* response, const char* type, const char* cache) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, cache);
    MHD_add_response_header(response, "Content-Security-Policy", kPolicy);
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "Cross-Origin-Resource-Policy", "same-origin");
}

QString BindProblem(int error, const QString& where) {
    QString meaning;
    switch (error) {
    case EADDRINUSE:
        meaning = QStringLiteral("этот порт уже занят другой программой; выберите другой порт");
        break;
    case EADDRNOTAVAIL:
        meaning = QStringLiteral("у этого компьютера нет такого адреса");
        break;
    case EACCES:
        meaning = QStringLiteral("порт ниже 1024 открывает только администратор системы; выберите порт от 1024");
        break;
    case EAFNOSUPPORT:
        meaning = QStringLiteral("этот вид адреса здесь не поддерживается");
        break;
    default:
        meaning = QStringLiteral("адрес не открывается");
    }
    return QStringLiteral("Не удаётся открыть адрес %1: %2 (%3: %4).")
        .arg(where, meaning)
        .arg(error)
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

int LibraryConnections(const Limits& limits) {
    return limits.maxConnections + limits.pastCap;
}

Limits FitToFiles(Limits wanted, long fileLimit, long openFiles) {
    if (fileLimit < 0 || openFiles < 0)
        return wanted;
    const long room = fileLimit - openFiles - kOwnFiles;
    if (room >= LibraryConnections(wanted))
        return wanted;
    // One in eight of the room for the connections past the cap, the rest for the cap; at least one of each,
    // however little the room.
    wanted.pastCap = static_cast<int>(std::clamp(room / 8, 1L, static_cast<long>(std::max(1, wanted.pastCap))));
    const int cap = static_cast<int>(std::max(1L, room - wanted.pastCap));
    // Streams keep the share of the connections they had, so that a page's own files still load beside them.
    const auto streams = static_cast<long>(wanted.maxStreams) * cap / std::max(1, wanted.maxConnections);
    wanted.maxStreams = static_cast<int>(std::clamp(streams, 1L, static_cast<long>(wanted.maxStreams)));
    wanted.maxConnections = cap;
    wanted.perAddress = std::min(wanted.perAddress, cap);
    return wanted;
}

QStringList AddressesToOpen(quint16 port, bool ipv6, bool https) {
    QStringList addresses;
    for (const Net::InterfaceAddress& address : Net::InterfaceAddresses()) {
        // A link-local address needs its interface named in the browser: no use on a classroom's screen.
        if (address.ipv6 && (!ipv6 || address.linkLocal))
            continue;
        const QString url =
            (https ? QStringLiteral("https://%1:%2/") : QStringLiteral("http://%1:%2/")).arg(address.host).arg(port);
        if (!addresses.contains(url))
            addresses << url;
    }
    return addresses;
}

std::optional<Endpoint> ParseEndpoint(const QString& argument, QString* why) {
    const auto refuse = [&](const QString& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QString host = QStringLiteral("127.0.0.1");
    QString port = argument;
    if (argument.startsWith(QLatin1Char('['))) {
        const qsizetype close = argument.indexOf(QStringLiteral("]:"));
        if (close < 0)
            return refuse(QStringLiteral("адрес IPv6 пишется в скобках с портом: [::1]:8080"));
        host = argument.mid(1, close - 1);
        port = argument.mid(close + 2);
    } else if (argument.contains(QLatin1Char(':'))) {
        const qsizetype colon = argument.lastIndexOf(QLatin1Char(':'));
        host = argument.left(colon);
        port = argument.mid(colon + 1);
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    if (!ok || number > 65535 || port.isEmpty() || !port.front().isDigit())
        return refuse(QStringLiteral("«%1» — не номер порта (от 0 до 65535); пример: --serve 8080 или "
                                     "--serve 0.0.0.0:8080")
                          .arg(port));
    // Only numbers: a name could stand for several addresses, and which one opens would be a guess.
    const std::optional<Net::SocketAddress> address =
        host.isEmpty() ? std::nullopt : Net::NumericAddress(host.toLatin1(), static_cast<quint16>(number));
    if (!address)
        return refuse(QStringLiteral("«%1» — не адрес этого компьютера в цифрах (например 0.0.0.0, 192.168.1.10 "
                                     "или [::1])")
                          .arg(host));
    Endpoint endpoint;
    endpoint.address = *address;
    endpoint.text = Net::HostText(endpoint.address) + QLatin1Char(':') + QString::number(number);
    return endpoint;
}

struct WebServer::Stream {
    WebServer* server;
    MHD_Connection* connection;
    Text pending;
    std::size_t offset = 0;
    std::uint64_t sentState = 0, sentClock = 0, sentBeat = 0;
    bool suspended = false;
    bool gone = false;   // its client closed the connection while it waited
    bool probed = false; // its client stopped sending: asked once with a comment line whether it is still there
};

MHD_Result Result(bool ok) {
    return ok ? MHD_YES : MHD_NO;
}

// Whether a request says a body follows: such a request is answered at once, and its body never read.
bool HasBody(MHD_Connection* connection) {
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr ||
           (length != nullptr && std::strcmp(length, "0") != 0);
}

// A request for the program's own handler, in the library's pointer for it from its headers to its end.
struct WebServer::Pending {
    Request request;
    bool answered = false;      // handed to the handler
    std::optional<Reply> reply; // the handler's answer, under the server's mutex
    bool waiting = false;       // suspended until the answer comes
    bool queued = false;        // the answer is queued
};

struct Callbacks {
    // The library keeps a connection open for the next request only when the answer is queued once the request has
    // come whole, at its second call: one queued at the first is followed by a close, and a request pipelined behind
    // it would reset the connection in the middle of the answer. Refusals go at once, and close.
    static MHD_Result Answer(void* self, MHD_Connection* connection, const char* url, const char* method, const char*,
                             const char* uploadData, std::size_t* uploadSize, void** request) {
        auto* server = static_cast<WebServer*>(self);
        // A request whose answer is queued: whatever body it sends is not read into anything.
        if (*request == &kAnswered) {
            *uploadSize = 0;
            return MHD_YES;
        }
        const bool head = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
        if (*request != nullptr && *request != &kSeen) {
            auto& pending = *static_cast<WebServer::Pending*>(*request);
            const std::size_t size = *uploadSize;
            *uploadSize = 0;
            if (pending.answered) {
                // Resumed: the handler's answer came from another thread.
                std::optional<Reply> reply;
                {
                    std::lock_guard lock(server->mutex_);
                    if (!pending.waiting && !pending.queued && pending.reply) {
                        reply = pending.reply;
                        --server->answersDue_;
                    }
                }
                if (!reply)
                    return MHD_YES;
                server->changed_.notify_all();
                pending.queued = true;
                return Result(server->Json(connection, *reply, false));
            }
            if (size == 0) {
                pending.answered = true;
                return Result(server->Handled(connection, pending));
            }
            if (static_cast<std::size_t>(pending.request.body.size()) + size > server->bodyBytes_) {
                pending.answered = true;
                return Result(
                    server->Json(connection, {413, R"({"reason":"size","message":"Слишком большой запрос."})"}, true));
            }
            pending.request.body.append(uploadData, static_cast<qsizetype>(size));
            return MHD_YES;
        }
        if (*request == &kSeen) {
            *uploadSize = 0;
            *request = &kAnswered;
            return Result(server->Route(connection, url, head));
        }
        server->requests_.fetch_add(1);
        bool over = false;
        int admitted = 0;
        std::string peer;
        {
            std::lock_guard lock(server->mutex_);
            const auto slot = server->slots_.find(connection);
            if (slot != server->slots_.end()) {
                slot->second.busy = true;
                over = slot->second.over;
                peer = slot->second.host;
            }
            admitted = server->admitted_;
        }
        *request = &kAnswered;
        if (over || admitted > server->limits_.maxConnections)
            return Result(server->Plain(connection, MHD_HTTP_SERVICE_UNAVAILABLE,
                                        "Сервер занят: слишком много подключений. Попробуйте через минуту.\n", nullptr,
                                        true));
        const bool handled = server->handler_ && std::string_view(url).starts_with(server->handledPrefix_);
        const bool get = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0;
        if (!get && !head && !handled)
            return Result(server->Plain(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Страница только для чтения.\n",
                                        "GET, HEAD", true));
        // The library takes in a head up to twice the limit, so that one past it is refused here, with the page's
        // headers, for the part that makes it too large.
        const MHD_ConnectionInfo* size = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
        if (size && size->header_size > server->limits_.requestBytes) {
            const std::size_t path = std::strlen(url);
            if (path > size->header_size - path)
                return Result(
                    server->Plain(connection, MHD_HTTP_URI_TOO_LONG, "Слишком длинный адрес.\n", nullptr, true));
            return Result(server->Plain(connection, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE,
                                        "Слишком большие заголовки запроса.\n", nullptr, true));
        }
        if (handled) {
            const char* length =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
            if (length != nullptr && std::strtoull(length, nullptr, 10) > server->bodyBytes_)
                return Result(
                    server->Json(connection, {413, R"({"reason":"size","message":"Слишком большой запрос."})"}, true));
            const char* authorization =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
            *request = new WebServer::Pending{
                {method, url, authorization ? authorization : "", peer, {}}, false, {}, false, false};
            return MHD_YES;
        }
        if (HasBody(connection))
            return Result(server->Route(connection, url, head));
        *request = &kSeen;
        return MHD_YES;
    }

    static ssize_t Read(void* cls, std::uint64_t, char* buffer, std::size_t max) {
        auto* stream = static_cast<WebServer::Stream*>(cls);
        WebServer& server = *stream->server;
        std::lock_guard lock(server.mutex_);
        if (stream->gone)
            return MHD_CONTENT_READER_END_WITH_ERROR;
        if (!stream->pending || stream->offset >= stream->pending->size()) {
            stream->offset = 0;
            if (server.closing_)
                return MHD_CONTENT_READER_END_OF_STREAM;
            if (stream->sentState != server.stateVersion_ && server.stateEvent_) {
                // However many states came while this stream was being sent the one before, it is sent the newest:
                // what changed since the state it has, or the whole state.
                stream->pending = server.CatchUp(stream->sentState);
                stream->sentState = server.stateVersion_;
                stream->sentClock = server.clockVersion_;
                stream->sentBeat = server.beat_;
            } else if (stream->sentClock != server.clockVersion_ && server.clockEvent_) {
                stream->pending = server.clockEvent_;
                stream->sentClock = server.clockVersion_;
                stream->sentBeat = server.beat_;
            } else if (stream->sentBeat != server.beat_) {
                static const WebServer::Text beat = std::make_shared<const std::string>(kBeat);
                stream->pending = beat;
                stream->sentBeat = server.beat_;
            } else {
                // Nothing new: the connection leaves the library's loop until Wake brings it back.
                stream->pending.reset();
                stream->suspended = true;
                MHD_suspend_connection(stream->connection);
                return 0;
            }
        }
        const std::size_t count = std::min(max, stream->pending->size() - stream->offset);
        std::memcpy(buffer, stream->pending->data() + stream->offset, count);
        stream->offset += count;
        return static_cast<ssize_t>(count);
    }

    static void Free(void* cls) {
        auto* stream = static_cast<WebServer::Stream*>(cls);
        {
            std::lock_guard lock(stream->server->mutex_);
            stream->server->streams_.erase(stream);
        }
        stream->server->changed_.notify_all();
        delete stream;
    }

    // The library tells of a closed connection before it closes its socket, so a slot's descriptor is still the
    // connection's own while the slot is there.
    static void Notify(void* self, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
        auto* server = static_cast<WebServer*>(self);
        std::lock_guard lock(server->mutex_);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            server->connections_.fetch_add(1);
            const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            const MHD_ConnectionInfo* peer = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            if (!info)
                return;
            WebServer::Slot slot{info->connect_fd, std::chrono::steady_clock::now(),
                                 peer ? Net::HostKey(peer->client_addr) : std::string()};
            // Counted here rather than by the library's own option, which closes one past the share unanswered.
            const int from = ++server->hosts_[slot.host];
            slot.over = !slot.host.empty() && from > server->limits_.perAddress;
            if (slot.over) {
                ++server->over_;
                server->sweepSoon_ = true;
                server->changed_.notify_all();
            } else
                ++server->admitted_;
            server->slots_.emplace(connection, std::move(slot));
        } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            server->connections_.fetch_sub(1);
            const auto slot = server->slots_.find(connection);
            if (slot == server->slots_.end())
                return;
            const auto host = server->hosts_.find(slot->second.host);
            if (host != server->hosts_.end() && --host->second <= 0)
                server->hosts_.erase(host);
            --(slot->second.over ? server->over_ : server->admitted_);
            server->slots_.erase(slot);
        }
    }

    static void Completed(void* self, MHD_Connection* connection, void** request, MHD_RequestTerminationCode) {
        auto* server = static_cast<WebServer*>(self);
        if (request && *request != nullptr && *request != &kSeen && *request != &kAnswered) {
            delete static_cast<WebServer::Pending*>(*request);
            *request = nullptr;
        }
        std::lock_guard lock(server->mutex_);
        const auto slot = server->slots_.find(connection);
        if (slot != server->slots_.end()) {
            slot->second.busy = false;
            slot->second.since = std::chrono::steady_clock::now();
        }
    }

    // Nothing is decoded: no route holds an escape, so an escaped path is simply not one of them.
    static std::size_t Unescape(void*, MHD_Connection*, char* text) { return std::strlen(text); }

    // The library's own complaints about bad clients would fill the terminal of a hostile network; they are left out.
    // Only those of its start are kept, where GnuTLS says why it refused a certificate or key (never their bytes).
    static void Log(void* self, const char* format, va_list arguments) {
        auto* server = static_cast<WebServer*>(self);
        std::lock_guard lock(server->mutex_);
        if (!server->starting_)
            return;
        char line[512];
        const int length = std::vsnprintf(line, sizeof line, format, arguments);
        if (length > 0)
            server->startLog_.append(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1));
    }
};

WebServer::WebServer(std::vector<Asset> assets, Limits limits) : assets_(std::move(assets)), limits_(limits) {
    for (const Asset& asset : assets_) {
        MHD_Response* response =
            MHD_create_response_from_buffer(static_cast<std::size_t>(asset.body.size()),
                                            const_cast<char*>(asset.body.constData()), MHD_RESPMEM_PERSISTENT);
        // Revalidated at each load: a new version of the package brings new files under the same names.
        Secure(response, asset.type.c_str(), "no-cache");
        responses_.push_back(response);
    }
}

WebServer::~WebServer() {
    Stop();
    for (MHD_Response* response : responses_)
        MHD_destroy_response(response);
    if (state_)
        MHD_destroy_response(state_);
}

void Wiped::operator()(char* bytes) const {
    sodium_memzero(bytes, size);
    delete[] bytes;
}

namespace {

// A chain of certificates, or a key, is a few kilobytes.
constexpr std::int64_t kPemBytes = 1 << 20;

QString SystemText(int error) {
    return QStringLiteral("%1: %2").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
}

// One of the two files, whole, into a buffer of its own size and a NUL; `what` names it in the messages ("файл
// сертификата"). The checks are made on what was opened, so that nothing put in its place between them is read; a
// `secret` one is read only when closed to other users.
Secret ReadPem(const QString& file, const QString& what, bool secret, std::size_t* size, QString* why) {
    const auto refuse = [&](const QString& reason) {
        *why = reason;
        return Secret(nullptr, {});
    };
    const FileLook look = Fs::Look(file);
    const auto notAFile = [&](FileKind kind) {
        return refuse(
            QStringLiteral("Вместо файла %1 %2 стоит %3: укажите сам файл.").arg(what, file, WordsFor(kind).name));
    };
    if (look.kind == FileKind::Missing)
        return refuse(QStringLiteral("Файл %1 %2 не найден.").arg(what, file));
    if (look.kind == FileKind::Unreachable)
        return refuse(QStringLiteral("Файл %1 %2 не удаётся проверить (%3).").arg(what, file, SystemText(look.error)));
    if (look.kind != FileKind::Regular)
        return notAFile(look.kind);
    const Descriptor descriptor = Fs::Open(file, Fs::Access::Read);
    if (!descriptor.Valid()) {
        const int error = errno;
        if (error == ELOOP)
            return notAFile(FileKind::Link);
        if (error == EACCES || error == EPERM)
            return refuse(QStringLiteral("Нет прав на чтение файла %1 %2 (%3): дайте их пользователю, от имени "
                                         "которого запущена биржа.")
                              .arg(what, file, SystemText(error)));
        return refuse(QStringLiteral("Файл %1 %2 не открывается (%3).").arg(what, file, SystemText(error)));
    }
    const FileLook opened = Fs::LookAt(descriptor);
    if (opened.kind != FileKind::Regular)
        return notAFile(opened.kind);
    // Nobody but its owner, or root's group beside root (Debian's ssl-cert), may read a key, write it or run it.
    const unsigned permissions = opened.mode & 0777;
    if (secret && ((permissions & 0007) != 0 || (permissions & (opened.owner == 0 ? 0020 : 0070)) != 0))
        return refuse(QStringLiteral("Файл %1 %2 открыт другим пользователям (права %3): закрытый ключ должен быть "
                                     "доступен только владельцу. Выполните: chmod 600 %2")
                          .arg(what, file, QStringLiteral("0%1").arg(permissions, 3, 8, QLatin1Char('0'))));
    if (opened.size == 0)
        return refuse(QStringLiteral("Файл %1 %2 пуст.").arg(what, file));
    if (opened.size > kPemBytes)
        return refuse(
            QStringLiteral("Файл %1 %2 слишком велик (%3 байт): это не файл PEM.").arg(what, file).arg(opened.size));
    const auto length = static_cast<std::size_t>(opened.size);
    Secret bytes(new char[length + 1], {length + 1});
    // One byte more than its size tells a file that grew while it was read.
    const std::int64_t read = Fs::ReadAt(descriptor, bytes.get(), opened.size + 1, 0);
    if (read < 0)
        return refuse(QStringLiteral("Файл %1 %2 не читается (%3).").arg(what, file, SystemText(errno)));
    if (read != opened.size)
        return refuse(QStringLiteral("Файл %1 %2 изменился, пока его читали: запустите снова.").arg(what, file));
    bytes[length] = '\0';
    *size = length;
    return bytes;
}

bool Holds(const char* bytes, std::size_t size, const char* text) {
    return QByteArrayView(bytes, static_cast<qsizetype>(size)).contains(QByteArrayView(text));
}

} // namespace

std::optional<Tls> Tls::Read(const QString& certificateFile, const QString& keyFile, QString* why) {
    Tls tls;
    tls.certificateFile_ = certificateFile;
    tls.keyFile_ = keyFile;
    std::size_t size = 0;
    const Secret certificate = ReadPem(certificateFile, QStringLiteral("сертификата"), false, &size, why);
    if (!certificate)
        return std::nullopt;
    if (!Holds(certificate.get(), size, "-----BEGIN CERTIFICATE-----")) {
        *why = QStringLiteral("В файле сертификата %1 нет сертификата в формате PEM (строки «-----BEGIN "
                              "CERTIFICATE-----»).")
                   .arg(certificateFile);
        return std::nullopt;
    }
    tls.certificate_ = QByteArray(certificate.get(), static_cast<qsizetype>(size));

    Secret key = ReadPem(keyFile, QStringLiteral("ключа"), true, &size, why);
    if (!key)
        return std::nullopt;
    if (Holds(key.get(), size, "-----BEGIN ENCRYPTED PRIVATE KEY-----") ||
        Holds(key.get(), size, "Proc-Type: 4,ENCRYPTED")) {
        *why = QStringLiteral("Файл ключа %1 зашифрован паролем, а спросить пароль биржа не может: сохраните ключ "
                              "без пароля (openssl pkey -in %1 -out НОВЫЙ_ФАЙЛ) и закройте его от других (chmod 600).")
                   .arg(keyFile);
        return std::nullopt;
    }
    if (!Holds(key.get(), size, "-----BEGIN PRIVATE KEY-----") &&
        !Holds(key.get(), size, "-----BEGIN RSA PRIVATE KEY-----") &&
        !Holds(key.get(), size, "-----BEGIN EC PRIVATE KEY-----") &&
        !Holds(key.get(), size, "-----BEGIN DSA PRIVATE KEY-----")) {
        *why = QStringLiteral("В файле ключа %1 нет закрытого ключа в формате PEM (строки «-----BEGIN PRIVATE "
                              "KEY-----» или «-----BEGIN RSA PRIVATE KEY-----»).")
                   .arg(keyFile);
        return std::nullopt;
    }
    tls.key_ = std::move(key);
    return tls;
}

bool WebServer::UseTls(Tls tls, QString* why) {
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
        *why = QStringLiteral("Библиотека libmicrohttpd этой системы собрана без HTTPS (GnuTLS): с сертификатом %1 "
                              "сервер не запустить. Установите библиотеку из Debian (пакет libmicrohttpd12) или "
                              "запустите без --tls-cert и --tls-key.")
                   .arg(tls.CertificateFile());
        return false;
    }
    tls_ = std::move(tls);
    https_ = true;
    return true;
}

bool WebServer::Start(const Endpoint& endpoint, QString* why) {
    if (https_ && !tls_) {
        *why = QStringLiteral("Ключ HTTPS уже передан серверу и стёрт из памяти: с ним сервер запускается один раз.");
        return false;
    }
    int error = 0;
    Descriptor listening = Net::Listen(endpoint.address, &error);
    if (!listening.Valid()) {
        *why = BindProblem(error, endpoint.text);
        return false;
    }
    const Net::SocketAddress bound = Net::BoundAddress(listening);
    port_ = Net::PortOf(bound);
    host_ = Net::HostText(bound);
    const FileIdentity socket = Fs::LookAt(listening).identity;

    // TLS 1.2 and 1.3 only: every browser a school still runs has them, and the older ones are broken.
    static const char kPriorities[] = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";
    MHD_OptionItem tls[] = {{MHD_OPTION_HTTPS_MEM_CERT, 0, nullptr},
                            {MHD_OPTION_HTTPS_MEM_KEY, 0, nullptr},
                            {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kPriorities)},
                            {MHD_OPTION_END, 0, nullptr}};
    if (tls_) {
        tls[0].ptr_value = const_cast<char*>(tls_->certificate_.constData());
        tls[1].ptr_value = tls_->key_.get();
    } else
        tls[0].option = MHD_OPTION_END;
    {
        std::lock_guard lock(mutex_);
        starting_ = true;
        startLog_.clear();
    }
    const unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG |
                           (Net::IsIpv6(bound) ? MHD_USE_IPv6 : 0) | (https_ ? MHD_USE_TLS : 0);
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, reinterpret_cast<MHD_AccessHandlerCallback>(&Callbacks::Answer), this,
        MHD_OPTION_EXTERNAL_LOGGER, &Callbacks::Log, this, MHD_OPTION_LISTEN_SOCKET, listening.Fd(),
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(LibraryConnections(limits_)), MHD_OPTION_CONNECTION_TIMEOUT,
        limits_.idleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, 2 * std::max<std::size_t>(limits_.requestBytes, 4096),
        MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::Notify, this, MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed,
        this, MHD_OPTION_UNESCAPE_CALLBACK, &Callbacks::Unescape, this, MHD_OPTION_ARRAY, tls, MHD_OPTION_END);
    std::string log;
    {
        std::lock_guard lock(mutex_);
        starting_ = false;
        std::swap(log, startLog_);
    }
    // GnuTLS holds the key it parsed; the text of it goes now, whether the library took it or not.
    std::optional<Tls> used = std::move(tls_);
    tls_.reset();
    if (!daemon_) {
        // The library closes the socket it was given on some of its failures (TLS among them) and not on others: it
        // is closed here only while the descriptor is still that socket, and never a number reused since.
        const FileLook now = Fs::LookAt(listening);
        if (now.Exists() && now.identity.SameFile(socket))
            listening.Close();
        else
            listening.Release();
        if (used) {
            QString reason = QString::fromLocal8Bit(log.c_str()).simplified();
            while (reason.endsWith(QLatin1Char('.')))
                reason.chop(1);
            *why =
                QStringLiteral("Не удаётся запустить HTTPS на %1 с сертификатом %2 и ключом %3: библиотека GnuTLS их "
                               "не приняла (ключ от другого сертификата или файл повреждён)%4.")
                    .arg(endpoint.text, used->CertificateFile(), used->KeyFile(),
                         reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        } else
            *why = QStringLiteral("Не удаётся запустить веб-сервер на %1 (библиотека libmicrohttpd отказала).")
                       .arg(endpoint.text);
        return false;
    }
    // From its start the socket is the library's: MHD_stop_daemon closes it (MHD_OPTION_LISTEN_SOCKET).
    listening.Release();
    heart_ = std::thread([this] { Beat(); });
    return true;
}

void WebServer::Stop() {
    if (!daemon_)
        return;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (heart_.joinable())
        heart_.join();
    // The library must not be stopped with a suspended connection: every answer due is waited for, and every stream
    // is woken to end itself.
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kAnswerPatience, [this] { return answersDue_ == 0; });
    }
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        Wake();
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return streams_.empty(); });
        const auto waited = std::chrono::steady_clock::now() - start;
        const bool suspended =
            std::any_of(streams_.begin(), streams_.end(), [](const Stream* s) { return s->suspended; });
        // Streams still writing to a slow reader are closed by the library; a suspended one must be woken first.
        if (streams_.empty() || (waited > std::chrono::milliseconds(1500) && !suspended) ||
            waited > std::chrono::seconds(5))
            break;
    }
    // It closes the listening socket too.
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}

QString WebServer::Address() const {
    return (https_ ? QStringLiteral("https://%1:%2/") : QStringLiteral("http://%1:%2/")).arg(host_).arg(port_);
}

std::uint64_t WebServer::Publish(const QByteArray& state, const QByteArray& clock, const QByteArray& change) {
    MHD_Response* response = MHD_create_response_from_buffer(
        static_cast<std::size_t>(state.size()), const_cast<char*>(state.constData()), MHD_RESPMEM_MUST_COPY);
    Secure(response, "application/json; charset=utf-8", "no-store");
    auto clockEvent = std::make_shared<const std::string>("event: clock\ndata: " + clock.toStdString() + "\n\n");
    const std::string data = state.toStdString();
    MHD_Response* old = nullptr;
    std::uint64_t version = 0;
    {
        std::lock_guard lock(mutex_);
        old = state_;
        state_ = response;
        // Each state carries its number: a reader can tell which change it is.
        const std::string id = "id: " + std::to_string(stateVersion_ + 1);
        stateEvent_ = std::make_shared<const std::string>(id + "\nevent: state\ndata: " + data + "\n\n");
        if (change.isEmpty() || stateVersion_ == 0) {
            changes_.clear();
            changesBytes_ = 0;
        } else {
            auto event =
                std::make_shared<const std::string>(id + "\nevent: change\ndata: " + change.toStdString() + "\n\n");
            changesBytes_ += event->size();
            changes_.push_back({stateVersion_ + 1, std::move(event)});
            // Those that come to the whole state's size are of no use: a stream that needs them all gets the state.
            std::size_t drop = 0;
            while (drop < changes_.size() && changesBytes_ >= stateEvent_->size())
                changesBytes_ -= changes_[drop++].event->size();
            changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(drop));
        }
        clockEvent_ = std::move(clockEvent);
        version = ++stateVersion_;
        ++clockVersion_;
    }
    // Answers already queued keep their own reference.
    if (old)
        MHD_destroy_response(old);
    Wake();
    return version;
}

WebServer::Text WebServer::CatchUp(std::uint64_t sent) const {
    // Under the lock. The changes run without a gap to the current state; they serve a stream whose state is the
    // one before the first of them or later.
    if (sent == 0 || changes_.empty() || sent + 1 < changes_.front().version)
        return stateEvent_;
    const auto first =
        std::lower_bound(changes_.begin(), changes_.end(), sent + 1,
                         [](const Change& change, std::uint64_t version) { return change.version < version; });
    if (first == changes_.end())
        return stateEvent_;
    if (first + 1 == changes_.end())
        return first->event;
    std::string events;
    for (auto change = first; change != changes_.end(); ++change)
        events += *change->event;
    return std::make_shared<const std::string>(std::move(events));
}

void WebServer::PublishClock(const QByteArray& clock) {
    auto clockEvent = std::make_shared<const std::string>("event: clock\ndata: " + clock.toStdString() + "\n\n");
    {
        std::lock_guard lock(mutex_);
        clockEvent_ = std::move(clockEvent);
        ++clockVersion_;
    }
    Wake();
}

int WebServer::OpenStreams() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(streams_.size());
}

bool WebServer::Plain(MHD_Connection* connection, unsigned status, const char* text, const char* allow, bool close) {
    MHD_Response* response =
        MHD_create_response_from_buffer(std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
    Secure(response, "text/plain; charset=utf-8", "no-store");
    if (allow)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    if (status == MHD_HTTP_SERVICE_UNAVAILABLE)
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, "10");
    if (close)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

void WebServer::Handle(std::string prefix, Handler handler, std::size_t bodyBytes) {
    handledPrefix_ = std::move(prefix);
    handler_ = std::move(handler);
    bodyBytes_ = bodyBytes;
}

bool WebServer::Json(MHD_Connection* connection, const Reply& reply, bool close) {
    MHD_Response* response = MHD_create_response_from_buffer(
        static_cast<std::size_t>(reply.body.size()), const_cast<char*>(reply.body.constData()), MHD_RESPMEM_MUST_COPY);
    Secure(response, "application/json; charset=utf-8", "no-store");
    if (reply.retryAfter > 0)
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, std::to_string(reply.retryAfter).c_str());
    if (close)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, reply.status, response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

bool WebServer::Handled(MHD_Connection* connection, Pending& pending) {
    const Respond respond = [this, connection, &pending](Reply reply) {
        bool resume = false;
        {
            std::lock_guard lock(mutex_);
            pending.reply = std::move(reply);
            std::swap(resume, pending.waiting);
        }
        // Its answer is queued, and counted no longer due, on the server's thread.
        if (resume)
            MHD_resume_connection(connection);
    };
    try {
        handler_(pending.request, respond);
    } catch (...) {
        respond({500, R"({"reason":"server","message":"Ошибка сервера биржи."})"});
    }
    std::unique_lock lock(mutex_);
    if (!pending.reply) {
        // Suspended under the lock, so that the answer cannot resume it first.
        pending.waiting = true;
        ++answersDue_;
        MHD_suspend_connection(connection);
        return true;
    }
    const Reply reply = *pending.reply;
    lock.unlock();
    pending.queued = true;
    return Json(connection, reply, false);
}

bool WebServer::Route(MHD_Connection* connection, const char* url, bool head) {
    // The path as it came: nothing is decoded, so it either is one of the table's or is not found.
    const std::string path(url);
    for (std::size_t i = 0; i < assets_.size(); ++i)
        if (assets_[i].path == path)
            return MHD_queue_response(connection, MHD_HTTP_OK, responses_[i]) == MHD_YES;
    if (path == "/state") {
        std::lock_guard lock(mutex_);
        if (state_ != nullptr)
            return MHD_queue_response(connection, MHD_HTTP_OK, state_) == MHD_YES;
    } else if (path == "/events")
        return OpenStream(connection, head);
    if (path == "/state")
        return Plain(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "Игра ещё не прочитана.\n");
    return Plain(connection, MHD_HTTP_NOT_FOUND, "Такой страницы нет.\n");
}

bool WebServer::OpenStream(MHD_Connection* connection, bool head) {
    auto* stream = new Stream{this, connection, std::make_shared<const std::string>(kHello)};
    {
        std::lock_guard lock(mutex_);
        if (static_cast<int>(streams_.size()) >= limits_.maxStreams || head || closing_) {
            delete stream;
            stream = nullptr;
        } else
            streams_.insert(stream);
    }
    if (!stream) {
        if (head) {
            MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
            Secure(response, "text/event-stream; charset=utf-8", "no-store");
            const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
            MHD_destroy_response(response);
            return queued == MHD_YES;
        }
        return Plain(connection, MHD_HTTP_SERVICE_UNAVAILABLE,
                     "Сервер занят: слишком много открытых страниц. Попробуйте через минуту.\n", nullptr, true);
    }
    MHD_Response* response =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &Callbacks::Read, stream, &Callbacks::Free);
    Secure(response, "text/event-stream; charset=utf-8", "no-store");
    // No proxy on the way may hold the stream back.
    MHD_add_response_header(response, "X-Accel-Buffering", "no");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

void WebServer::Wake() {
    std::vector<MHD_Connection*> resume;
    {
        std::lock_guard lock(mutex_);
        for (Stream* stream : streams_)
            if (stream->suspended) {
                stream->suspended = false;
                resume.push_back(stream->connection);
            }
    }
    // A suspended connection cannot close, so each one is still there to be resumed.
    for (MHD_Connection* connection : resume)
        MHD_resume_connection(connection);
}

void WebServer::Beat() {
    using std::chrono::milliseconds;
    const milliseconds look{std::min(limits_.heartbeatMs, std::max(100, limits_.requestSeconds * 1000 / 4))};
    auto lastBeat = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!closing_) {
        // Connections past their address's share are looked at often, to be cut as soon as their grace is out.
        changed_.wait_for(lock, over_ > 0 ? std::min(look, kOverLook) : look,
                          [this] { return closing_ || sweepSoon_; });
        if (closing_)
            break;
        sweepSoon_ = false;
        const std::vector<MHD_Connection*> wake = Sweep();
        if (!wake.empty()) {
            lock.unlock();
            for (MHD_Connection* connection : wake)
                MHD_resume_connection(connection);
            lock.lock();
        }
        if (std::chrono::steady_clock::now() - lastBeat < milliseconds(limits_.heartbeatMs))
            continue;
        lastBeat = std::chrono::steady_clock::now();
        ++beat_;
        lock.unlock();
        Wake();
        lock.lock();
    }
}

std::vector<MHD_Connection*> WebServer::Sweep() {
    // Under the lock: no slot goes while its descriptor is shut.
    const auto now = std::chrono::steady_clock::now();
    for (auto& [connection, slot] : slots_)
        if (!slot.busy && !slot.shut &&
            (now - slot.since > std::chrono::seconds(limits_.requestSeconds) ||
             (slot.over && now - slot.since > kOverGrace))) {
            // The library sees the end of the connection and closes it as its own.
            Net::ShutDown(slot.fd);
            slot.shut = true;
        }
    // A waiting stream is out of the library's sight: a browser that closed its page would hold the place until a
    // comment line failed to go out, two heartbeats later. Its connection's end is looked for here.
    std::vector<int> sockets;
    std::vector<Stream*> waiting;
    for (Stream* stream : streams_) {
        const auto slot = stream->suspended ? slots_.find(stream->connection) : slots_.end();
        if (slot != slots_.end()) {
            sockets.push_back(slot->second.fd);
            waiting.push_back(stream);
        }
    }
    std::vector<MHD_Connection*> wake;
    const std::vector<Net::PeerEnd> ends = Net::LookForEnds(sockets);
    for (std::size_t i = 0; i < ends.size(); ++i) {
        Stream& stream = *waiting[i];
        if (ends[i] == Net::PeerEnd::Gone)
            stream.gone = true;
        else if (ends[i] == Net::PeerEnd::SendingEnded && !stream.probed) {
            // Its end, or only its sending side closed: a comment line now, which a closed one answers with
            // a reset, seen at the next look. One that only stopped sending goes on being served.
            stream.probed = true;
            stream.sentBeat = beat_ - 1;
        } else
            continue;
        // Woken once; no one else resumes it, as it is no longer marked suspended.
        stream.suspended = false;
        wake.push_back(stream.connection);
    }
    return wake;
}

} // namespace Web
