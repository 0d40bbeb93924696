#include "TeamFile.h"

#include "files/ByteFile.h"
#include "files/SlotFile.h"
#include "files/VariantStringRecord.h"
#include "platform/Cp1251.h"
#include "platform/Drives.h"

#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString kTeamFolder = QStringLiteral("z:\\resource\\team\\");

GamePath TeamFolder(const Drives& drives) {
    return drives.File(QStringLiteral("z:\\resource\\team"));
}

enum class EntryType { Regular, Link, Folder, Other };

struct FolderEntry {
    QByteArray raw; // the name's bytes as the folder holds them
    QString name;
    EntryType type;
};

// Every entry of an open folder, dotted or not, with what it is itself (a link is not followed).
QList<FolderEntry> Entries(const FolderHandle& folder, const QString& path) {
    QList<FolderEntry> entries;
#ifndef _WIN32
    const int fd = ::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        const int number = errno;
        if (fd >= 0)
            ::close(fd);
        throw PlatformError::FromErrno(number, path);
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (::fstatat(folder.Fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        const EntryType type = S_ISREG(info.st_mode)   ? EntryType::Regular
                               : S_ISLNK(info.st_mode) ? EntryType::Link
                               : S_ISDIR(info.st_mode) ? EntryType::Folder
                                                       : EntryType::Other;
        entries.append({name, QFile::decodeName(name), type});
    }
    ::closedir(dir);
#else
    Q_UNUSED(folder);
    Q_UNUSED(path);
#endif
    return entries;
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
    const auto quantities =
        ReadSlots(SlotFile::kStartingQuantitiesFile, SlotFile::kStartingBase, ResourceKind::Money, kLastGood);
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
#ifndef _WIN32
    // Walked through the folder's own handle: a team folder that is a link, or one swapped for a link meanwhile,
    // has nothing deleted in it. Every entry but a folder goes; removing a link or a FIFO opens and follows nothing.
    // Every failure is passed over, as the reset promises: a folder that cannot be opened or listed deletes nothing.
    try {
        const FolderHandle folder = GameFiles::OpenFolder(TeamFolder(drives));
        for (const FolderEntry& entry : Entries(folder, TeamFolder(drives).Full()))
            if (entry.type != EntryType::Folder)
                ::unlinkat(folder.Fd(), entry.raw.constData(), 0); // by its own bytes; one that will not go stays
    } catch (const PlatformError&) {
    }
#else
    QDir folder(drives.Native(kTeamFolder));
    for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(file);
#endif
}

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
    QList<FolderEntry> files;
    for (const FolderEntry& entry : Entries(folder, teamFolder.Full()))
        if (entry.type == EntryType::Regular)
            files << entry;
    std::sort(files.begin(), files.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& entry : files) {
        const QString& name = entry.name;
        Entry team{name, 0.0, QString(), {}};
        if (QFile::encodeName(name) != entry.raw) {
            // Not a name the console could have written, nor one it can open again by name.
            team.problem = QStringLiteral("имя файла не в кодировке системы");
            teams.append(team);
            continue;
        }
        try {
            // A display: opened read-only, and nothing is created for a file that went meanwhile.
            // The name as the folder holds it: a backslash in it is a character, not a separator.
            ByteFile file(GamePath(teamFolder.root, teamFolder.relative + QLatin1Char('/') + name),
                          ByteFile::Mode::ReadOnly);
            const auto values = SlotFile::Read(file, SlotFile::kTeamBase, ResourceKind::Money, kLastGood);
            std::copy(values.begin(), values.end(), team.quantities.begin());
            team.money = team.quantities[0];
            file.Close();
        } catch (const PlatformError& error) {
            team.problem = error.Report();
        }
        teams.append(team);
    }
    return teams;
}

} // namespace TeamFile
