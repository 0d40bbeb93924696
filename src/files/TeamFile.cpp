// SPDX-License-Identifier: GPL-3.0-or-later
#include "TeamFile.h"

#include "ByteFile.h"
#include "SlotFile.h"
#include "StartingFile.h"
#include "VariantStringRecord.h"
#include "platform/Cp1251.h"
#include "platform/Drives.h"

#include "GameFacts.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cerrno>

namespace {

const QString kTeamFolder = GameFacts::kTeamFolder + QLatin1Char('\\');

GamePath TeamFolder(const Drives& drives) {
    return drives.File(GameFacts::kTeamFolder);
}

bool IsFolder(const GameFiles::FolderEntry& entry) {
    return entry.kind == FileKind::Folder;
}

} // namespace

namespace TeamFile {

bool NameAllowed(const QString& name) {
    if (name.isEmpty() || name.contains(QStringLiteral("..")))
        return false;
    bool onlySpacesAndDots = true;
    for (const QChar ch : name) {
        if (ch.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(ch))
            return false;
        if (ch != QLatin1Char(' ') && ch != QLatin1Char('.'))
            onlySpacesAndDots = false;
    }
    return !onlySpacesAndDots;
}

QString Refusal(const QString& name, const QString& password) {
    if (!Cp1251::Representable(name))
        return Cp1251::Refusal(QStringLiteral("Название команды"));
    const auto bytes = Cp1251::Encode(password);
    if (!bytes)
        return Cp1251::Refusal(QStringLiteral("Пароль команды"));
    if (bytes->size() > kMaxPasswordBytes)
        return QStringLiteral("Пароль команды не может быть длиннее %1 символов.").arg(kMaxPasswordBytes);
    return QString();
}

void Register(const Drives& drives, const QString& name, const QString& password) {
    const auto quantities = StartingFile::Load();
    Write(drives, name, password, quantities);
}

void Write(const Drives& drives, const QString& name, const QString& password, std::span<const double> quantities) {
    const QByteArray record = VariantStringRecord::Encode(password);
    ByteFile file(drives.File(kTeamFolder + name));
    try {
        file.Write(0, record);
        SlotFile::Write(file, SlotFile::kTeamBase, ResourceKind::Money, kLastGood, quantities);
        file.Close();
    } catch (const PlatformError&) {
        // A station reads a short new file as a team with the empty password: a file this registration made goes
        // again. One that existed before keeps what was written up to the failure.
        file.Discard();
        throw;
    }
}

void DeleteAll(const Drives& drives) {
    // Walked through the folder's own handle: a team folder that is a link, or one swapped for a link meanwhile,
    // has nothing deleted in it. Every entry but a folder goes; removing a link or a FIFO opens and follows nothing.
    // Every failure is passed over, as the reset promises: a folder that cannot be opened or listed deletes nothing.
    try {
        const FolderHandle folder = GameFiles::OpenFolder(TeamFolder(drives));
        for (const GameFiles::FolderEntry& entry : GameFiles::Entries(folder, TeamFolder(drives).Full()))
            if (!IsFolder(entry))
                Fs::RemoveAt(folder, entry.raw); // by its own bytes; one that will not go stays
    } catch (const PlatformError&) {
    }
}

int SlotsUnderPassword(int recordBytes) {
    // Slot r takes the 8 bytes from offset kTeamBase - 1 + 9·r.
    int covered = 0;
    while (covered < kResourceCount && SlotFile::kTeamBase - 1 + 9 * covered < recordBytes)
        ++covered;
    return covered;
}

QString NameFromFile(const QByteArray& raw, bool* foreign) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    *foreign = utf8.hasError();
    return *foreign ? Cp1251::Decode(raw) : text;
}

bool TeamRead::TextRecord() const {
    return type == VariantStringRecord::kText;
}

bool PasswordRecord::TextRecord() const {
    return type == VariantStringRecord::kText;
}

PasswordRecord ReadPassword(ByteFile& file) {
    PasswordRecord record;
    const QByteArray head = file.Read(0, 4); // zero past a short file's end
    record.type = qFromLittleEndian<quint16>(head.constData());
    record.length = qFromLittleEndian<quint16>(head.constData() + 2);
    if (record.TextRecord() && record.length > 0)
        record.text = file.Read(4, std::min<int>(record.length, kMaxPasswordBytes + 1));
    return record;
}

TeamRead ReadTeam(const FolderHandle& folder, const QString& folderPath, const QByteArray& raw) {
    TeamRead team;
    team.name = NameFromFile(raw, &team.foreignName);
    // The name as the folder holds it: a backslash in it is a character, not a separator.
    team.file = ReadGameFile(folder, raw, folderPath + QLatin1Char('/') + team.name, [&](ByteFile& file) {
        const PasswordRecord record = ReadPassword(file);
        team.type = record.type;
        team.length = record.length;
        const auto values = SlotFile::Read(file, SlotFile::kTeamBase, ResourceKind::Money, kLastGood);
        std::copy(values.begin(), values.end(), team.quantities.begin());
    });
    if (!team.file.Read()) {
        team.type = 0;
        team.length = 0;
        team.quantities = {};
    }
    return team;
}

namespace {

// One team of the list as a display shows it: its starting money, its password record's length and its 17 slots,
// or why it cannot be read.
Entry EntryOf(const TeamRead& read, const QString& name) {
    Entry team{name, 0.0, QString(), {}};
    if (!read.file.Read()) {
        team.problem = read.file.Report();
        return team;
    }
    team.recordBytes = read.RecordBytes();
    team.quantities = read.quantities;
    team.money = team.quantities[0];
    return team;
}

} // namespace

QList<Entry> List(const Drives& drives) {
    QList<Entry> teams;
    const GamePath teamFolder = TeamFolder(drives);
    FolderHandle folder;
    try {
        folder = GameFiles::OpenFolder(teamFolder);
    } catch (const PlatformError& error) {
        if (error.Number() == ENOENT)
            return teams; // no team registered yet
        throw;
    }
    for (const GameFiles::FolderEntry& entry : GameFiles::Entries(folder, teamFolder.Full())) {
        if (entry.kind != FileKind::Regular)
            continue;
        const QString& name = entry.name;
        if (QFile::encodeName(name) != entry.raw) {
            // Not a name the console could have written, nor one it can open again by name.
            Entry team{name, 0.0, QString(), {}};
            team.problem = QStringLiteral("имя файла не в кодировке системы");
            teams.append(team);
            continue;
        }
        // A display: read-only, and nothing is created for a file that went meanwhile.
        teams.append(EntryOf(ReadTeam(folder, teamFolder.Full(), entry.raw), name));
    }
    return teams;
}

Entry Read(const Drives& drives, const QString& name) {
    const GamePath teamFolder = TeamFolder(drives);
    FolderHandle folder;
    try {
        folder = GameFiles::OpenFolder(teamFolder, teamFolder.Full() + QLatin1Char('/') + name);
    } catch (const PlatformError& error) {
        Entry team{name, 0.0, QString(), {}};
        team.problem = error.Report();
        return team;
    }
    return EntryOf(ReadTeam(folder, teamFolder.Full(), QFile::encodeName(name)), name);
}

} // namespace TeamFile
