// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderLock.h"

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
#endif

namespace {

QString RuntimeFolder() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

bool Alive(qint64 pid, const QString& host) {
    // A holder on another computer cannot be asked; its lock counts as live.
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
#ifndef _WIN32
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
#else
    return pid > 0;
#endif
}

} // namespace

FolderLock::FolderLock(QString folder) : folder_(std::move(folder)) {}

FolderLock::~FolderLock() {
    Release();
}

QString FolderLock::LockPath(const QString& folder) {
#ifndef _WIN32
    struct stat info {};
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
    if (info.isSymLink() || !info.isFile())
        return std::nullopt;
    QLockFile lock(path);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return std::nullopt;
    if (!Alive(pid, host))
        return std::nullopt;
    return pid;
}

FolderLock::Result FolderLock::Take(qint64* holder, QString* why) {
    if (lock_)
        return Result::Taken;
    const QString path = LockPath(folder_);
    if (path.isEmpty()) {
        if (why)
            *why =
                QStringLiteral("папка %1 недоступна (%2)").arg(folder_, QString::fromLocal8Bit(std::strerror(errno)));
        return Result::NoLock;
    }
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        return Result::Taken;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        lock->getLockInfo(&pid, &host, &application);
        if (holder)
            *holder = pid;
        return Result::Held;
    }
    if (why)
        *why = QStringLiteral("блокировка %1 не создаётся").arg(path);
    return Result::NoLock;
}

void FolderLock::Release() {
    lock_.reset();
}
