#include "TeamFile.h"

#include "files/ByteFile.h"
#include "files/SlotFile.h"
#include "files/VariantStringRecord.h"
#include "platform/Cp1251.h"
#include "platform/Drives.h"

#include <QDir>

#include <algorithm>

namespace {

const QString kTeamFolder = QStringLiteral("z:\\resource\\team\\");
const QString kStartingQuantities = QStringLiteral("rfefsf");

QDir TeamFolder(const Drives& drives) {
    return QDir(drives.Native(kTeamFolder));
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
        return QStringLiteral("Название команды содержит символ, которого нет в кодировке Windows-1251. "
                              "Используйте русские и латинские буквы, цифры и знаки препинания.");
    const auto bytes = Cp1251::Encode(password);
    if (!bytes)
        return QStringLiteral("Пароль команды содержит символ, которого нет в кодировке Windows-1251. "
                              "Используйте русские и латинские буквы, цифры и знаки препинания.");
    if (bytes->size() > kMaxPasswordBytes)
        return QStringLiteral("Пароль команды не может быть длиннее %1 символов.").arg(kMaxPasswordBytes);
    return QString();
}

void Register(const Drives& drives, const QString& name, const QString& password) {
    const auto quantities = ReadSlots(kStartingQuantities, SlotFile::kStartingBase, ResourceKind::Money, kLastGood);
    const QByteArray record = VariantStringRecord::Encode(password);
    ByteFile file(drives.Native(kTeamFolder + name));
    file.Write(0, record);
    SlotFile::Write(file, SlotFile::kTeamBase, ResourceKind::Money, kLastGood, quantities);
    file.Close();
}

void DeleteAll(const Drives& drives) {
    QDir folder = TeamFolder(drives);
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& file : files)
        folder.remove(file); // a file that will not go is passed over
}

QList<Entry> List(const Drives& drives) {
    const QDir folder = TeamFolder(drives);
    QList<Entry> teams;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const auto money =
            ReadSlots(folder.filePath(name), SlotFile::kTeamBase, ResourceKind::Money, ResourceKind::Money);
        teams.append({name, money.front()});
    }
    return teams;
}

} // namespace TeamFile
