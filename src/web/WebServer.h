// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The class view's web server: libmicrohttpd on a thread of its own (epoll), answering only from what it was last
// handed. The monitor's thread reads the game and hands over finished answers (Publish); the server never touches
// the model, a file or the game, so a slow journal read never stalls a browser and no browser ever reaches a file.
//
// Routes, and nothing else: the page's files (held in memory from a fixed table), the state as JSON, and a stream
// of changes as Server-Sent Events. Any other path is 404, any method but GET and HEAD is 405.
//
// HTTP, or HTTPS with a certificate and key the school gives (the library's GnuTLS): the stations' passwords would
// otherwise cross the classroom's network in clear.

#include "platform/FileSystem.h"
#include "platform/Network.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct MHD_Connection;
struct MHD_Daemon;
struct MHD_Response;

namespace Web {

struct Limits {
    int maxConnections = 4200;       // connections answered, those past their address's share not counted; past them
                                     // a request gets 503
    int maxStreams = 4000;           // event streams at once, for memory's sake (about 20 KB each); past them a
                                     // stream gets 503
    int perAddress = 512;            // connections from one address; past them a request gets 503, a silent one is cut
    unsigned idleSeconds = 30;       // a connection that sends nothing for this long is closed
    int requestSeconds = 5;          // a request's line and headers must have come whole within this long
    int heartbeatMs = 10000;         // a comment line on every stream, well inside the idle time
    std::size_t requestBytes = 8192; // a request line and headers larger than this are refused (414, 431)
    int pastCap = 64;                // connections the library still takes in past the cap, to answer them 503
};

// How many connections the library itself takes in: more than the cap, so that one past the cap is still accepted
// and answered 503 rather than left unanswered in the system's queue, where it would hold up every one behind it.
int LibraryConnections(const Limits& limits);

// The descriptors kept free for the monitor's own files beside the server's: the journal with its side files, a
// game file being read, the watches, with room to spare.
inline constexpr long kOwnFiles = 32;
// `wanted` fitted to a process that may have `fileLimit` descriptors open and has `openFiles` open now: every
// connection the library takes in and kOwnFiles stay within the limit, so that a crowd of browsers never takes the
// descriptors the monitor reads the game with. Unchanged where it fits already or either number is unknown (-1).
Limits FitToFiles(Limits wanted, long fileLimit, long openFiles);

// Where to listen: "PORT" is the loopback address only; "ADDRESS:PORT" and "[IPv6]:PORT" name the address.
struct Endpoint {
    Net::SocketAddress address;
    QString text; // as it is printed: 127.0.0.1:8080, [::1]:8080
};
std::optional<Endpoint> ParseEndpoint(const QString& argument, QString* why);

// What the classroom's browsers open when the server listens on every address: http://ADDRESS:PORT/ (https:// when
// `https`) for each address of this computer's interfaces that are up, the loopback left out; IPv4, and IPv6 too
// when `ipv6`.
QStringList AddressesToOpen(quint16 port, bool ipv6, bool https = false);

// Bytes that were secret, wiped before they are freed.
struct Wiped {
    std::size_t size = 0;
    void operator()(char* bytes) const;
};
using Secret = std::unique_ptr<char[], Wiped>;

// A certificate and its private key in PEM, as the school gave them, for HTTPS. The key's bytes live in one buffer
// only, read straight into it, handed to the library and wiped as soon as the library has parsed them (or when the
// object goes); no message ever holds them.
class Tls {
public:
    // Both files read through the one safe opening: each must be a regular file (no link, folder or FIFO), readable,
    // not empty, and hold PEM of its kind, the key unencrypted. The key's file must be closed to other users: to its
    // owner alone (chmod 600), or to root and root's group where Debian's ssl-cert group reads it (0640), as servers
    // that read a key commonly demand. Nothing, with a Russian message naming the file, otherwise.
    static std::optional<Tls> Read(const QString& certificateFile, const QString& keyFile, QString* why);

    const QString& CertificateFile() const { return certificateFile_; }
    const QString& KeyFile() const { return keyFile_; }

private:
    friend class WebServer;
    Tls() = default;

    QString certificateFile_, keyFile_;
    QByteArray certificate_;
    Secret key_; // NUL-terminated, as the library reads it; null once wiped
};

struct Asset {
    std::string path; // exactly as it is asked for
    std::string type; // Content-Type
    QByteArray body;
};

// A request to a route the program answers itself (the exchange's interface): any method, its body read whole.
struct Request {
    std::string method;
    std::string path;
    std::string authorization; // the Authorization header; empty when none
    std::string peer;          // the client's address, as the connections are counted by it
    QByteArray body;
};
struct Reply {
    unsigned status = 200;
    QByteArray body;    // JSON
    int retryAfter = 0; // seconds, sent as Retry-After when not 0
};
// Sends a request's answer; called once, at once or later, from any thread.
using Respond = std::function<void(Reply)>;
using Handler = std::function<void(const Request&, Respond)>;

class WebServer {
public:
    WebServer(std::vector<Asset> assets, Limits limits = {});
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Before Start: every path that begins with `prefix` is handed to `handler` on the server's thread, one request
    // at a time; a body larger than `bodyBytes` is refused with 413 and never read further. The handler may answer
    // later from another thread, so that one slow answer holds up no other request; it must answer every request
    // within kAnswerPatience, as Stop waits for them.
    void Handle(std::string prefix, Handler handler, std::size_t bodyBytes);

    static constexpr std::chrono::seconds kAnswerPatience{30};

    // Before Start: serve HTTPS with this certificate and key. False, with a Russian message, where the system's
    // libmicrohttpd was built without TLS.
    bool UseTls(Tls tls, QString* why);

    // Binds and starts serving; false with a Russian message when the address cannot be had, or the certificate and
    // key do not make a TLS server (a key of another certificate). The key is wiped either way.
    bool Start(const Endpoint& endpoint, QString* why);
    // Ends every stream and the server; waits for the handler's answers due (at most kAnswerPatience), then at most
    // about a second for streams to say goodbye.
    void Stop();

    quint16 Port() const { return port_; }
    QString Address() const; // http://host:port/ (https://) as it was bound

    // The state (compact JSON, one line) and its part that moves with the clock: new answers for /state and the
    // streams. `change`, when not empty, is what changed since the state published before (JSON): a stream that
    // has one of the states before is sent the changes since, one event each, where they are smaller than the whole
    // state; a stream that comes now, or is further behind, the whole state. Any thread.
    // Returns the state's number, which its event on the streams carries as its id.
    std::uint64_t Publish(const QByteArray& state, const QByteArray& clock, const QByteArray& change = {});
    void PublishClock(const QByteArray& clock);

    int OpenConnections() const { return connections_.load(); }
    int OpenStreams() const;
    std::uint64_t Requests() const { return requests_.load(); }

private:
    struct Stream;
    using Text = std::shared_ptr<const std::string>;

    friend struct Callbacks; // libmicrohttpd's entry points, with its own types

    bool Plain(MHD_Connection* connection, unsigned status, const char* text, const char* allow = nullptr,
               bool close = false);
    bool Route(MHD_Connection* connection, const char* url, bool head);
    bool OpenStream(MHD_Connection* connection, bool head);
    struct Pending;
    bool Handled(MHD_Connection* connection, Pending& pending);
    bool Json(MHD_Connection* connection, const Reply& reply, bool close);
    void Wake();
    void Beat();

    std::vector<Asset> assets_;
    std::string handledPrefix_;
    Handler handler_;
    std::size_t bodyBytes_ = 0;
    std::vector<MHD_Response*> responses_; // one per asset, made once
    Limits limits_;
    MHD_Daemon* daemon_ = nullptr;
    std::optional<Tls> tls_;
    bool https_ = false;
    quint16 port_ = 0;
    QString host_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    MHD_Response* state_ = nullptr; // the current /state answer
    Text stateEvent_, clockEvent_;
    // The changes that lead to the current state, oldest first, each from the state before it, as long as they
    // are smaller together than the whole state; none past a state published without its change.
    struct Change {
        std::uint64_t version;
        Text event;
    };
    std::vector<Change> changes_;
    std::size_t changesBytes_ = 0;
    // What a stream that has state `sent` is sent now: the changes since, or the whole state.
    Text CatchUp(std::uint64_t sent) const;
    std::uint64_t stateVersion_ = 0, clockVersion_ = 0, beat_ = 0;
    std::set<Stream*> streams_;
    bool closing_ = false;
    bool starting_ = false; // the library's complaints are kept, to say why it would not start
    std::string startLog_;
    int answersDue_ = 0; // requests suspended until their handler's answer is queued

    // Every open connection, for the sweep that ends one whose request does not come whole in time: the library
    // times out only silence, and a client that sends a byte now and then would hold its slot for ever.
    struct Slot {
        int fd;
        std::chrono::steady_clock::time_point since; // connected, or its last answer done
        std::string host;                            // the peer's address, as counted
        bool over = false;                           // past its address's share: answered 503, or cut if silent
        bool busy = false;                           // a request is being answered (a stream stays busy)
        bool shut = false;
    };
    std::map<MHD_Connection*, Slot> slots_;
    std::map<std::string, int> hosts_; // open connections by address
    int admitted_ = 0;                 // open connections within their address's share
    int over_ = 0;                     // and past it
    bool sweepSoon_ = false;           // a connection past its share came: the sweep looks soon
    // Returns the waiting streams to wake (outside the lock): those whose clients have gone, to end, and those whose
    // clients may have, to be sent a comment line.
    std::vector<MHD_Connection*> Sweep();

    std::atomic<int> connections_{0};
    std::atomic<std::uint64_t> requests_{0};
    std::thread heart_;
};

} // namespace Web
