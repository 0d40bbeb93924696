// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderWatch.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Every way a file's bytes or presence change; IN_ATTRIB for a file made unreadable. The folder's own removal or
// rename ends what the watch can tell.
constexpr std::uint32_t kFileEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
constexpr std::uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

FolderWatch::FolderWatch(QObject* parent) : QObject(parent) {}

FolderWatch::~FolderWatch() {
    Stop();
}

bool FolderWatch::Watch(const QString& path) {
    if (wd_ >= 0 && path == path_)
        return true;
    Stop();
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return false;
    // A link at the path is not followed: the folder the game names is the one watched, or none.
    wd_ = ::inotify_add_watch(fd_, QFile::encodeName(path).constData(),
                              kFileEvents | kFolderEvents | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK);
    if (wd_ < 0) {
        const int number = errno;
        Stop();
        errno = number;
        return false;
    }
    path_ = path;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FolderWatch::Readable);
    return true;
}

void FolderWatch::Stop() {
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (fd_ >= 0)
        ::close(fd_); // the watch goes with its descriptor
    fd_ = -1;
    wd_ = -1;
    path_.clear();
}

void FolderWatch::Readable() {
    // Everything the kernel has queued now, in one report: a burst of writes to many files is one look.
    alignas(inotify_event) char buffer[64 * 1024];
    QList<QByteArray> names;
    QSet<QByteArray> seen;
    bool whole = false;
    bool gone = false;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // EAGAIN: the queue is empty
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += static_cast<ssize_t>(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW)
                whole = true;
            else if (event.mask & (kFolderEvents | IN_IGNORED | IN_UNMOUNT))
                whole = gone = true;
            else if (event.len > 0) {
                const QByteArray file(name, static_cast<qsizetype>(qstrnlen(name, event.len)));
                if (!seen.contains(file)) {
                    seen.insert(file);
                    names.append(file);
                }
            }
        }
    }
    if (loseNext_) {
        loseNext_ = false;
        whole = true;
    }
    if (gone) {
        // A folder renamed away keeps its watch: it is no longer the one at the path. The holder watches again.
        Stop();
    }
    if (whole)
        emit WholeChanged();
    else if (!names.isEmpty())
        emit FilesChanged(names);
}
