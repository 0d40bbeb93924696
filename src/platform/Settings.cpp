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
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

} // namespace Settings
