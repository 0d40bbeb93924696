// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckLevel.h"
#include "CheckWords.h"

#include "files/ByteFile.h"
#include "files/GameFacts.h"
#include "files/GameFileRead.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <array>

using namespace CheckWords;

namespace {

// The whole of a kept copy, or nothing when it is not there to compare with.
std::optional<QByteArray> Copy(const GamePath& path) {
    const GameFileLook look = LookAtGameFile(path);
    if (look.kind != FileKind::Regular)
        return std::nullopt;
    QByteArray bytes;
    const GameFileRead read =
        ReadGameFile(path, [&](ByteFile& file) { bytes = file.Read(0, static_cast<int>(look.size)); });
    if (!read.Read())
        return std::nullopt;
    return bytes;
}

// The first `length` bytes of a market file as the stations read them: zero past the end of a shorter file.
std::optional<QByteArray> Head(const GamePath& path, qsizetype length) {
    QByteArray bytes;
    const GameFileRead read =
        ReadGameFile(path, [&](ByteFile& file) { bytes = file.Read(0, static_cast<int>(length)); });
    if (read.state == GameFileRead::State::Missing)
        return QByteArray(length, '\0');
    if (!read.Read())
        return std::nullopt; // the market level says why
    return bytes;
}

QString GameFolderOf(const QString& workDir) {
    return QFileInfo(QDir::cleanPath(workDir)).path();
}

} // namespace

// The market the last lesson left: torvalen-new-game keeps the starting one in the working folder.
void CheckMarketAtStart(CheckState& found, Lines& out) {
    if (found.lastGameRunning)
        return; // the market moves while a game is played
    const QString kept = QDir(found.in.workDir).filePath(GameFacts::kStartMarketFolder);
    QStringList moved;
    for (const QString& file : {GameFacts::kQuantityFile, GameFacts::kPriceFile, GameFacts::kElasticityFile}) {
        const QString name = GameFacts::NameOf(file);
        const std::optional<QByteArray> copy =
            Copy(GamePath(found.in.workDir, GameFacts::kStartMarketFolder + QLatin1Char('/') + name));
        if (!copy)
            return; // a game folder made without the copy, or by hand: nothing to compare with
        const std::optional<QByteArray> now = Head(found.drives.File(file), copy->size());
        if (!now)
            return;
        if (*now != *copy)
            moved << name;
    }
    if (moved.isEmpty()) {
        out.Ok(QStringLiteral("рынок на общем диске — стартовый: файлы рынка совпадают с копией стартового рынка %1.")
                   .arg(kept));
        return;
    }
    const QString interrupted = found.lastGameInterrupted
                                    ? QStringLiteral(" Если вы продолжаете прерванную игру, так и должно быть.")
                                    : QString();
    out.Warning(QStringLiteral(
                    "рынок остался после прошлой игры: файлы рынка (%1) не совпадают с копией стартового рынка %2, и "
                    "новый класс начал бы с цен и количеств, которыми закончил прошлый. Верните стартовый "
                    "рынок командой torvalen-new-game --next-lesson %3.%4")
                    .arg(moved.join(QStringLiteral(", ")), kept, GameFolderOf(found.in.workDir), interrupted));
}

// Teams registered before the journal's last game began played in it: a new class would trade on their files.
void CheckOldTeams(CheckState& found, Lines& out) {
    if (found.lastGameRunning)
        return;
    const GamePath teamFolder = found.drives.File(GameFacts::kTeamFolder);
    const qint64 started = found.lastGameStarted->toMSecsSinceEpoch();
    QStringList old;
    try {
        const FolderHandle folder = GameFiles::OpenFolder(teamFolder);
        for (const GameFiles::FolderEntry& entry : GameFiles::Entries(folder, teamFolder.Full())) {
            if (entry.kind != FileKind::Regular)
                continue; // the team level names what is not a team file
            const FileIdentity& when = Fs::LookAt(folder, entry.raw).identity;
            if (when.modifiedSeconds * 1000 + when.modifiedNanoseconds / 1000000 < started)
                old << QStringLiteral("«%1»").arg(ShownName(entry.raw));
        }
    } catch (const PlatformError&) {
        return; // the team level says why the folder cannot be read
    }
    if (old.isEmpty())
        return;
    out.Warning(QStringLiteral("зарегистрированы команды прошлого урока: %1 — %2, их файлы старше начала последней "
                               "игры (%3). Удалите их в консоли кнопкой «Обнуление файла команд» и зарегистрируйте "
                               "команды нового класса.")
                    .arg(Count(old.size(), "команда", "команды", "команд"), ShortList(old),
                         found.lastGameStarted->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
}
