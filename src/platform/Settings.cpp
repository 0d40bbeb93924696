// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include <QFile>
#include <QSettings>

namespace {
QSettings Open() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("torvalen"), QStringLiteral("console"));
}
} // namespace

namespace Settings {

QString FilePath() {
    return Open().fileName();
}

std::optional<QString> Value(const char* key) {
    const QVariant value = Open().value(QLatin1String(key));
    if (!value.isValid() || value.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return value.toString();
}

namespace {

// The file that gives `key` its value: the user's, or the system-wide one behind it.
QString FileHolding(const char* key) {
    const QString user = FilePath();
    if (QSettings(user, QSettings::IniFormat).contains(QLatin1String(key)))
        return user;
    const QString system =
        QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("torvalen"), QStringLiteral("console"))
            .fileName();
    return QSettings(system, QSettings::IniFormat).contains(QLatin1String(key)) ? system : QString();
}

// True when the key's line in `file` holds a semicolon outside double quotes, where the INI reader cuts the value.
bool CutBySemicolon(const QString& file, const char* key) {
    QFile text(file);
    if (!text.open(QIODevice::ReadOnly))
        return false;
    bool general = true;
    while (!text.atEnd()) {
        const QString line = QString::fromUtf8(text.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            general = line == QStringLiteral("[General]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!general || equals < 0 || line.left(equals).trimmed() != QLatin1String(key))
            continue;
        bool quoted = false;
        for (const QChar ch : line.mid(equals + 1)) {
            if (ch == QLatin1Char('"'))
                quoted = !quoted;
            else if (ch == QLatin1Char(';') && !quoted)
                return true;
        }
    }
    return false;
}

} // namespace

QString Problem(const char* key) {
    const QString file = FileHolding(key);
    if (file.isEmpty())
        return QString();
    // An INI value with an unquoted comma is read as a list: it is neither unset nor the text that was meant.
    if (QSettings(file, QSettings::IniFormat).value(QLatin1String(key)).typeId() == QMetaType::QStringList)
        return QStringLiteral("Значение параметра %1 в файле настроек %2 содержит запятую и поэтому читается как "
                              "список. Заключите значение в двойные кавычки: %1=\"…\".")
            .arg(QLatin1String(key), file);
    // An unquoted semicolon starts a comment: the value would be taken cut short, without a word.
    if (CutBySemicolon(file, key))
        return QStringLiteral("Значение параметра %1 в файле настроек %2 содержит точку с запятой, после которой всё "
                              "считается комментарием. Заключите значение в двойные кавычки: %1=\"…\".")
            .arg(QLatin1String(key), file);
    return QString();
}

} // namespace Settings
