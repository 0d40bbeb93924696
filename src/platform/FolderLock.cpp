// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

// Gives a folder one lock file in the user's runtime folder and takes, inspects or drops a
// QLockFile there. Take goes from LockPath through Obstacle to TryTake and keeps the lock in lock_
// until Release or destruction. Holder starts from the same path but only reads the lock file and
// lets HolderRuns decide whether the process named there still counts. Several refusals are worded
// from errno, so they have to be built directly after the call that failed.
QString RuntimeFolder() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

QString SystemText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// An existing entry is judged by its own type alone; only when nothing stands at the path is its
// folder examined.
QString FolderLock::Obstacle(const QString& path) {
#ifndef _WIN32
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0) {
        // QLockFile would read a FIFO for ever, an endless file through a link, and take a folder for a held lock.
        if (S_ISLNK(info.st_mode))
            return QStringLiteral("на месте %1 символическая ссылка").arg(path);
        if (S_ISDIR(info.st_mode))
            return QStringLiteral("на месте %1 папка").arg(path);
        if (S_ISFIFO(info.st_mode))
            return QStringLiteral("на месте %1 канал (FIFO)").arg(path);
        if (!S_ISREG(info.st_mode))
            return QStringLiteral("на месте %1 не обычный файл").arg(path);
        // A plain file may be a held lock or one left behind; QLockFile tells these apart later.
        return QString();
    }
    if (errno != ENOENT)
        return QStringLiteral("%1 не читается (%2)").arg(path, SystemText());
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    // Unlike the lstat above, this follows links: the folder itself may be reached through one.
    if (::stat(folderName.constData(), &info) != 0)
        return errno == ENOENT ? QStringLiteral("папки %1 нет").arg(folder)
                               : QStringLiteral("папка %1 недоступна (%2)").arg(folder, SystemText());
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 — не папка").arg(folder);
    // Creating a file takes both rights: W_OK to add the name, X_OK to pass through the folder.
    if (::access(folderName.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("нет права записи в папку %1").arg(folder);
    struct statvfs space {};
    // f_bavail counts the blocks open to ordinary users. A failing statvfs is no obstacle: the
    // attempt to lock will give the answer.
    if (::statvfs(folderName.constData(), &space) == 0 && space.f_bavail == 0)
        return QStringLiteral("диск с папкой %1 заполнен").arg(folder);
    return QString();
#else
    return QFileInfo(path).isSymLink() ? QStringLiteral("на месте %1 символическая ссылка").arg(path) : QString();
#endif
}

// An empty host counts as this computer. What cannot be determined counts as running, so that a
// live holder is not pushed aside.
bool FolderLock::HolderRuns(qint64 pid, const QString& host, const QString& application) {
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
#ifndef _WIN32
    // Signal 0 delivers nothing and only tests that the process exists; EPERM means it does, under
    // another user. Numbers of zero and below are ruled out first, because kill would take them
    // for process groups.
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM))
        return false;
#ifdef __linux__
    // The number of a console that died may belong to another program by now; QLockFile asks the same when it takes.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // An unreadable exe link, as for another user's process, leaves the name unknown, and the
    // process number alone decides.
    if (!exe.isEmpty() && !application.isEmpty()) {
        QString name = QFileInfo(exe).fileName();
        const QLatin1String deleted(" (deleted)"); // the program's file replaced while it runs
        // "/opt/run (deleted)" gives "run (deleted)", cut to "run", which still matches an
        // application named "run".
        if (name.endsWith(deleted))
            name.chop(deleted.size());
        return name == QFileInfo(application).fileName();
    }
#else
    Q_UNUSED(application);
#endif
    return true;
#else
    Q_UNUSED(application);
    return pid > 0;
#endif
}

bool FolderLock::TryTake(QLockFile& lock) {
    if (lock.tryLock(0))
        return true;
    // Any other error, such as a missing right, is not about a holder, and removing the file would
    // not help.
    if (lock.error() != QLockFile::LockFailedError)
        return false;
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application))
        return false;
    // A file that names no holder, and not one being written this moment: its holder died making it. QLockFile
    // never counts it stale by itself when it is told never to go by age.
    const QFileInfo info(lock.fileName());
    // Changed 400 ms ago, the file may still be in the making and is left alone; at 1500 ms it is
    // taken for abandoned. A time in the future gives a negative difference and is left alone too.
    if (!info.isFile() || info.isSymLink() || info.lastModified().msecsTo(QDateTime::currentDateTime()) < 1000)
        return false;
    if (!lock.removeStaleLockFile())
        return false;
    // Another process may get in between the removal and this attempt; lock.error() then tells of
    // that.
    return lock.tryLock(0);
}

FolderLock::FolderLock(QString folder) : folder_(std::move(folder)) {}

FolderLock::~FolderLock() {
    Release();
}

QString FolderLock::LockPath(const QString& folder) {
#ifndef _WIN32
    struct stat info {};
    // stat follows links, so different paths to one folder give the same name: device 2049 and
    // inode 131 make torvalen-game-2049-131.lock. On failure errno must stay as it is, because
    // Take puts it into its message.
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return QString();
    return QDir(RuntimeFolder())
        .filePath(QStringLiteral("torvalen-game-%1-%2.lock").arg(qulonglong(info.st_dev)).arg(qulonglong(info.st_ino)));
#else
    return QDir(RuntimeFolder())
        .filePath(QStringLiteral("torvalen-game-%1.lock").arg(qHash(QFileInfo(folder).canonicalFilePath())));
#endif
}

std::optional<qint64> FolderLock::Holder(const QString& folder) {
    const QString path = LockPath(folder);
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    // Checked before getLockInfo opens the path, which could block on a FIFO.
    if (info.isSymLink() || !info.isFile())
        return std::nullopt;
    QLockFile lock(path);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return std::nullopt;
    // A lock file left by a dead holder stays on disk, but is reported as nobody holding the
    // folder.
    if (!HolderRuns(pid, host, application))
        return std::nullopt;
    return pid;
}

FolderLock::Result FolderLock::Take(qint64* holder, QString* why) {
    // Taking again while this object holds the lock succeeds and leaves `holder` and `why`
    // untouched.
    if (lock_)
        return Result::Taken;
    const QString path = LockPath(folder_);
    if (path.isEmpty()) {
        if (why)
            *why =
                QStringLiteral("папка %1 недоступна (%2)").arg(folder_, QString::fromLocal8Bit(std::strerror(errno)));
        return Result::NoLock;
    }
    const QString obstacle = Obstacle(path);
    if (!obstacle.isEmpty()) {
        if (why)
            *why = obstacle;
        return Result::NoLock;
    }
    auto lock = std::make_unique<QLockFile>(path);
    // Zero turns off staleness by age, since a console may hold its folder for hours; a dead
    // holder is still detected by its process number.
    lock->setStaleLockTime(0);
    if (TryTake(*lock)) {
        lock_ = std::move(lock);
        return Result::Taken;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        // The result is not checked: if the file cannot be read, pid stays 0, the value for an
        // unknown holder.
        lock->getLockInfo(&pid, &host, &application);
        if (holder)
            *holder = pid;
        return Result::Held;
    }
    if (why) {
        // Asked a second time because things may have changed since the first look, for instance
        // the disk filling up.
        const QString obstacle = Obstacle(path);
        *why = obstacle.isEmpty() ? QStringLiteral("блокировка %1 не создаётся").arg(path) : obstacle;
    }
    return Result::NoLock;
}

void FolderLock::Release() {
    // Destroying the QLockFile unlocks it and removes its file; with nothing held this does
    // nothing.
    lock_.reset();
}
