// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the web view, a program of its own that links libmicrohttpd alone: the least a server of that
// library must do to push a message to many event streams, on the library's own defaults. Each stream is suspended
// until a message comes and resumed to send it. `torvalen-web-reference BYTES` prints "port N" once; each line on its
// standard input publishes the next message of BYTES bytes (an event with its number, as the class view's) and
// prints "seen ID NS" (the monotonic clock); it ends with its input.
#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

class ReferenceServer {
public:
    explicit ReferenceServer(std::size_t bytes) : bytes_(bytes) {}
    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;

    bool Start() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        daemon_ = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr,
                                   &ReferenceServer::Answer, this, MHD_OPTION_SOCK_ADDR, &address,
                                   MHD_OPTION_CONNECTION_LIMIT, 5000u, MHD_OPTION_END);
        return daemon_ != nullptr;
    }
    ~ReferenceServer() {
        if (!daemon_)
            return;
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        Resume();
        MHD_stop_daemon(daemon_);
    }
    unsigned Port() const {
        const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
        return info ? info->port : 0;
    }
    std::uint64_t Publish() {
        std::uint64_t version = 0;
        {
            std::lock_guard lock(mutex_);
            version = ++version_;
            const std::string head = "id: " + std::to_string(version) + "\nevent: state\ndata: ";
            std::string message = head + std::string(bytes_ > head.size() + 2 ? bytes_ - head.size() - 2 : 0, 'x');
            message += "\n\n";
            message_ = std::make_shared<const std::string>(std::move(message));
        }
        Resume();
        return version;
    }

private:
    struct Stream {
        ReferenceServer* server;
        MHD_Connection* connection;
        std::shared_ptr<const std::string> sending;
        std::size_t offset = 0;
        std::uint64_t sent = 0;
    };

    void Resume() {
        std::vector<MHD_Connection*> waiting;
        {
            std::lock_guard lock(mutex_);
            waiting.swap(waiting_);
        }
        for (MHD_Connection* connection : waiting)
            MHD_resume_connection(connection);
    }

    static MHD_Result Answer(void* self, MHD_Connection* connection, const char*, const char*, const char*, const char*,
                             std::size_t*, void** request) {
        static char seen;
        if (*request == nullptr) {
            *request = &seen;
            return MHD_YES;
        }
        auto* stream = new Stream{static_cast<ReferenceServer*>(self), connection, {}, 0, 0};
        MHD_Response* response = MHD_create_response_from_callback(
            MHD_SIZE_UNKNOWN, 4096, &ReferenceServer::Read, stream, [](void* s) { delete static_cast<Stream*>(s); });
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
        const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
        MHD_destroy_response(response);
        return queued;
    }

    static ssize_t Read(void* cls, std::uint64_t, char* buffer, std::size_t max) {
        auto* stream = static_cast<Stream*>(cls);
        ReferenceServer& server = *stream->server;
        std::lock_guard lock(server.mutex_);
        if (server.closing_)
            return MHD_CONTENT_READER_END_OF_STREAM;
        if (!stream->sending || stream->offset >= stream->sending->size()) {
            if (stream->sent == server.version_ || !server.message_) {
                stream->sending.reset();
                server.waiting_.push_back(stream->connection);
                MHD_suspend_connection(stream->connection);
                return 0;
            }
            stream->sending = server.message_;
            stream->sent = server.version_;
            stream->offset = 0;
        }
        const std::size_t count = std::min(max, stream->sending->size() - stream->offset);
        std::memcpy(buffer, stream->sending->data() + stream->offset, count);
        stream->offset += count;
        return static_cast<ssize_t>(count);
    }

    std::size_t bytes_;
    MHD_Daemon* daemon_ = nullptr;
    std::mutex mutex_;
    std::shared_ptr<const std::string> message_;
    std::uint64_t version_ = 0;
    std::vector<MHD_Connection*> waiting_;
    bool closing_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: torvalen-web-reference BYTES\n");
        return 2;
    }
    // As the monitor does: the soft limit of open files raised to the hard one.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    ReferenceServer server(std::strtoul(argv[1], nullptr, 10));
    if (!server.Start()) {
        std::fprintf(stderr, "the reference server did not start\n");
        return 1;
    }
    std::printf("port %u\n", server.Port());
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        const std::uint64_t version = server.Publish();
        std::printf("seen %llu %lld\n", static_cast<unsigned long long>(version), MonotonicNs());
        std::fflush(stdout);
    }
    return 0;
}
