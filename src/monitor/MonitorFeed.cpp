// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorFeed.h"

#include <QDir>
#include <QFile>

#include "files/GameFacts.h"
#include "platform/PlatformError.h"

#include <sys/stat.h>

namespace {

constexpr int kLookEveryMs = 400;

// Size, modification time and identity of a path, without following a link and without opening it. The change
// time is left out: SQLite, run as root, changes the owner of its side files at every reader's opening, and the
// monitor would take its own look for a change.
QByteArray Stamp(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArrayLiteral("-;");
    return QByteArray::number(static_cast<qlonglong>(info.st_ino)) + ',' +
           QByteArray::number(static_cast<qlonglong>(info.st_size)) + ',' +
           QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_nsec)) + ';';
}

} // namespace

MonitorFeed::MonitorFeed(Monitor::Sources sources, QObject* parent) : QObject(parent), sources_(std::move(sources)) {
    timer_.setInterval(kLookEveryMs);
    connect(&timer_, &QTimer::timeout, this, &MonitorFeed::Poll);
    timer_.start();
    // A window made now shows the game at once, not at the first look.
    signatures_ = Signatures();
    snapshot_ = Monitor::Read(sources_);
    changed_ = kAll;
    Follow(changed_);
}

void MonitorFeed::Follow(unsigned changes) {
    if ((changes & kJournal) && snapshot_.journal.last)
        history_.SetGame(*snapshot_.journal.last);
    if ((changes & kMarket) && snapshot_.market.problem.isEmpty())
        history_.AddSample(snapshot_.taken, snapshot_.market.tables);
}

std::array<QByteArray, 4> MonitorFeed::Signatures() const {
    const Drives& drives = sources_.drives;
    const auto resource = [&](const QString& file) { return Stamp(drives.Native(file)); };
    std::array<QByteArray, 4> signatures;
    const QString journal = sources_.JournalPath();
    for (const char* side : {"", "-wal", ".lock"})
        signatures[0] += Stamp(journal + QLatin1String(side));
    // A console killed in the middle of a run leaves its lock and journal as they were: only its death changes.
    signatures[0] += JournalRead::HeldByLiveConsole(journal) ? "live;" : "idle;";
    signatures[1] = resource(GameFacts::kNewsBoardFile);
    signatures[2] =
        resource(GameFacts::kQuantityFile) + resource(GameFacts::kPriceFile) + resource(GameFacts::kElasticityFile);
    // A team file rewritten in place changes no folder time: each one is looked at.
    signatures[3] = resource(GameFacts::kTeamFolder);
    const QDir team(drives.Native(GameFacts::kTeamFolder));
    for (const QString& name : team.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        signatures[3] += Stamp(team.filePath(name));
    return signatures;
}

void MonitorFeed::Poll() {
    // Only what changed is read again: a game at its pace changes one file or two at a time.
    const std::array<QByteArray, 4> signatures = Signatures();
    changed_ = 0;
    for (std::size_t i = 0; i < signatures.size(); ++i)
        if (signatures[i] != signatures_[i])
            changed_ |= 1u << i;
    signatures_ = signatures;
    if (changed_ != 0) {
        snapshot_.taken = QDateTime::currentDateTimeUtc();
        if (changed_ & kJournal)
            snapshot_.journal = JournalRead::ReadLast(sources_.JournalPath());
        if (changed_ & kBoard)
            snapshot_.board = Monitor::ReadBoard(sources_.drives);
        if (changed_ & kMarket)
            snapshot_.market = Monitor::ReadMarketFiles(sources_.drives);
        if (changed_ & kTeams) {
            snapshot_.teams.clear();
            snapshot_.teamsProblem.clear();
            try {
                snapshot_.teams = TeamFile::List(sources_.drives);
            } catch (const PlatformError& error) {
                snapshot_.teamsProblem = error.Report();
            }
        }
        Follow(changed_);
        emit Changed();
    }
    emit Ticked();
}
