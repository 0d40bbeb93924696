#include "Settings.h"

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

QString Problem(const char* key) {
    // An INI value with an unquoted comma is read as a list: it is neither unset nor the text that was meant.
    if (Open().value(QLatin1String(key)).typeId() != QMetaType::QStringList)
        return QString();
    return QStringLiteral("Значение параметра %1 в файле настроек %2 содержит запятую и поэтому читается как список. "
                          "Заключите значение в двойные кавычки: %1=\"…\".")
        .arg(QLatin1String(key), FilePath());
}

} // namespace Settings
