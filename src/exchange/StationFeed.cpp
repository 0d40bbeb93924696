// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationFeed.h"

#include "files/GameFacts.h"
#include "journal/JournalSchema.h"
#include "platform/DriveLock.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

#include <QJsonDocument>

namespace {

// A file's kind, size, place and times: a write, a replacement or a removal each changes one of them.
void Stamp(QByteArray& signature, const QString& path) {
    const FileLook look = Fs::Look(path);
    const FileIdentity& id = look.identity;
    const std::initializer_list<qint64> parts = {
        static_cast<qint64>(look.kind),          static_cast<qint64>(look.size),
        static_cast<qint64>(id.device),          static_cast<qint64>(id.inode),
        static_cast<qint64>(id.modifiedSeconds), static_cast<qint64>(id.modifiedNanoseconds),
        static_cast<qint64>(id.changedSeconds),  static_cast<qint64>(id.changedNanoseconds)};
    for (const qint64 part : parts)
        signature += QByteArray::number(part) + ',';
    signature += ';';
}

QByteArray Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

StationFeed::StationFeed(const Drives& drives, const QString& workFolder, Web::WebServer& server,
                         std::function<bool()> paused)
    : drives_(drives), journalPath_(workFolder + QLatin1Char('/') + JournalSchema::kFileName), server_(server),
      paused_(std::move(paused)) {}

StationFeed::~StationFeed() {
    Stop();
}

void StationFeed::Start() {
    if (thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { Run(); });
    // A station that connects once the server listens finds a state at once.
    std::unique_lock lock(mutex_);
    poked_.wait(lock, [this] { return published_ > 0 || !text_.isNull() || stopping_; });
}

void StationFeed::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    poked_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void StationFeed::Poke() {
    {
        std::lock_guard lock(mutex_);
        poke_ = true;
    }
    poked_.notify_all();
}

QJsonObject StationFeed::Last() const {
    std::lock_guard lock(mutex_);
    return last_;
}

quint64 StationFeed::Published() const {
    std::lock_guard lock(mutex_);
    return published_;
}

QByteArray StationFeed::GameSignature() const {
    QByteArray signature;
    for (const QString& file :
         {GameFacts::kQuantityFile, GameFacts::kPriceFile, GameFacts::kNewsBoardFile, GameFacts::kTeamFolder})
        Stamp(signature, drives_.File(file).Full());
    for (const QString& team : teamFiles_)
        Stamp(signature, team);
    signature += paused_() ? "paused;" : "going;";
    return signature + JournalSignature();
}

QByteArray StationFeed::JournalSignature() const {
    QByteArray signature;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), JournalSchema::kLock})
        Stamp(signature, journalPath_ + suffix);
    // A console killed leaves every file as it was: only the lock tells that it is gone.
    const std::optional<qint64> holder =
        DriveLock::Holder(drives_.File(GameFacts::kGameLockFile), DriveLock::Range::Game);
    signature += holder ? "held:" + QByteArray::number(*holder) : QByteArray("free");
    return signature;
}

void StationFeed::Run() {
    follower_ = std::make_unique<JournalRead::Follower>(journalPath_);
    // Each look is taken before the files are read: a change that comes during the read is seen at the next look.
    QByteArray journal = JournalSignature();
    QByteArray game = GameSignature();
    Refresh(true);
    {
        std::lock_guard lock(mutex_);
        if (text_.isNull())
            text_ = ""; // looked, even where nothing could be read: Start waits no longer
    }
    poked_.notify_all();
    auto published = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        poked_.wait_for(lock, kLook, [this] { return stopping_ || poke_; });
        if (stopping_)
            break;
        const bool poked = std::exchange(poke_, false);
        if (poked)
            poked_.wait_until(lock, published + kSpacing, [this] { return stopping_; });
        if (stopping_)
            break;
        lock.unlock();
        const QByteArray nowJournal = JournalSignature();
        const QByteArray nowGame = GameSignature();
        if (poked || nowGame != game) {
            const quint64 before = Published();
            Refresh(nowJournal != journal);
            journal = nowJournal;
            // A listing that found other team files makes the next look differ once, and read again for nothing.
            game = nowGame;
            if (Published() != before)
                published = std::chrono::steady_clock::now();
        }
        lock.lock();
    }
    lock.unlock();
    follower_.reset();
}

void StationFeed::Refresh(bool journalChanged) {
    StationState::Sources sources;
    try {
        sources.open = DriveLock::Holder(drives_.File(GameFacts::kGameLockFile), DriveLock::Range::Game).has_value();
        sources.paused = paused_();
        sources.market = ReadMarket(drives_);
        sources.board = NewsBoard::Read(drives_.File(GameFacts::kNewsBoardFile));
        try {
            sources.teams = TeamFile::List(drives_);
        } catch (const PlatformError& error) {
            sources.teamsProblem = error.Report();
        }
        if (journalChanged)
            follower_->Look();
        sources.journal = follower_->Last();
    } catch (const PlatformError&) {
        // Looked at again at the next change; the stations keep the state they have.
        return;
    }
    QStringList teamFiles;
    for (const TeamFile::Entry& team : sources.teams)
        teamFiles << drives_.File(GameFacts::kTeamFolder + QLatin1Char('\\') + team.name).Full();
    teamFiles_ = teamFiles;

    const QJsonObject state = StationState::StateJson(sources);
    const QByteArray text = Compact(state);
    QJsonObject before;
    {
        std::lock_guard lock(mutex_);
        if (text == text_)
            return;
        before = last_;
    }
    QByteArray change = before.isEmpty() ? QByteArray() : Compact(StationState::StateChange(before, state));
    if (change.size() >= text.size())
        change.clear();
    server_.Publish(text, QByteArrayLiteral("{}"), change);
    {
        std::lock_guard lock(mutex_);
        last_ = state;
        text_ = text;
        ++published_;
    }
    poked_.notify_all();
}
