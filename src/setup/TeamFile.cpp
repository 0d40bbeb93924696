#include "TeamFile.h"

#include "files/ByteFile.h"
#include "files/SlotFile.h"
#include "files/VariantStringRecord.h"
#include "platform/Cp1251.h"
#include "platform/Drives.h"

#include <QDir>

namespace {

const QString kTeamFolder = QStringLiteral("z:\\resource\\team\\");

QDir TeamFolder(const Drives& drives) {
    return QDir(drives.Native(kTeamFolder));
}

// Every file of the team folder, dotted or not, hidden or not; never its sub-folders.
constexpr QDir::Filters kTeamFiles = QDir::Files | QDir::Hidden | QDir::System;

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
    ByteFile file(drives.Native(kTeamFolder + name));
    file.Write(0, record);
    SlotFile::Write(file, SlotFile::kTeamBase, ResourceKind::Money, kLastGood, quantities);
    file.Close();
}

void DeleteAll(const Drives& drives) {
    QDir folder = TeamFolder(drives);
    const QStringList files = folder.entryList(kTeamFiles);
    for (const QString& file : files)
        folder.remove(file); // a file that will not go is passed over
}

QList<Entry> List(const Drives& drives) {
    const QDir folder = TeamFolder(drives);
    QList<Entry> teams;
    for (const QString& name : folder.entryList(kTeamFiles, QDir::Name)) {
        const auto money =
            ReadSlots(folder.filePath(name), SlotFile::kTeamBase, ResourceKind::Money, ResourceKind::Money);
        teams.append({name, money.front()});
    }
    return teams;
}

} // namespace TeamFile
