// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorFeed.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

constexpr int kLookEveryMs = 400;

// Size, change time and identity of a path, without following a link and without opening it.
QByteArray Stamp(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArrayLiteral("-;");
    return QByteArray::number(static_cast<qlonglong>(info.st_ino)) + ',' +
           QByteArray::number(static_cast<qlonglong>(info.st_size)) + ',' +
           QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_nsec)) + ',' +
           QByteArray::number(static_cast<qlonglong>(info.st_ctim.tv_nsec)) + ';';
}

} // namespace

MonitorFeed::MonitorFeed(Monitor::Sources sources, QObject* parent) : QObject(parent), sources_(std::move(sources)) {
    timer_.setInterval(kLookEveryMs);
    connect(&timer_, &QTimer::timeout, this, &MonitorFeed::Poll);
    timer_.start();
    // A window made now shows the game at once, not at the first look.
    signature_ = Signature();
    snapshot_ = Monitor::Read(sources_);
}

QByteArray MonitorFeed::Signature() const {
    const Drives& drives = sources_.drives;
    QByteArray signature;
    for (const char* file : {"news", "rfefsfbir", "rfefsfcen", "rfefsfel", "team"})
        signature += Stamp(drives.Native(QStringLiteral("z:\\resource\\") + QLatin1String(file)));
    const QString journal = sources_.JournalPath();
    for (const char* side : {"", "-wal", ".lock"})
        signature += Stamp(journal + QLatin1String(side));
    // A console killed in the middle of a run leaves its lock and journal as they were: only its death changes.
    signature += JournalRead::HeldByLiveConsole(journal) ? "live;" : "idle;";
    // A team file rewritten in place changes no folder time: each one is looked at.
    const QDir team(drives.Native(QStringLiteral("z:\\resource\\team")));
    for (const QString& name : team.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        signature += Stamp(team.filePath(name));
    return signature;
}

void MonitorFeed::Poll() {
    const QByteArray signature = Signature();
    if (signature != signature_ || snapshot_.taken.isNull()) {
        signature_ = signature;
        snapshot_ = Monitor::Read(sources_);
        emit Changed();
    }
    emit Ticked();
}
