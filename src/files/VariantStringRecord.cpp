// SPDX-License-Identifier: GPL-3.0-or-later
#include "VariantStringRecord.h"

#include "ByteFile.h"
#include "platform/Cp1251.h"
#include "platform/PlatformError.h"

#include <QtEndian>

#include <cerrno>

namespace VariantStringRecord {

QByteArray Encode(const QString& text) {
    const auto bytes = Cp1251::Encode(text);
    if (!bytes)
        throw PlatformError(EILSEQ, QStringLiteral("Текст содержит символ, которого нет в кодировке Windows-1251"));
    if (bytes->size() > kMaxBytes)
        throw PlatformError(EOVERFLOW, QStringLiteral("Текст длиннее 65535 байт"));
    QByteArray record(4, '\0');
    qToLittleEndian<quint16>(kText, record.data());
    qToLittleEndian<quint16>(static_cast<quint16>(bytes->size()), record.data() + 2);
    return record + *bytes;
}

QString Read(ByteFile& file) {
    const QByteArray head = file.Read(0, 4);
    const quint16 type = qFromLittleEndian<quint16>(head.constData());
    // Only type code 8 carries a text; the console never writes any other code, so every other one reads as
    // the empty text, as code 0 does.
    if (type != kText)
        return QString();
    const quint16 length = qFromLittleEndian<quint16>(head.constData() + 2);
    return Cp1251::Decode(file.Read(4, length));
}

} // namespace VariantStringRecord

QString ReadVariantString(const GamePath& path) {
    ByteFile file(path);
    QString text = VariantStringRecord::Read(file);
    file.Close();
    return text;
}

void WriteVariantString(const GamePath& path, const QString& text) {
    const QByteArray record = VariantStringRecord::Encode(text); // before the file is opened: a refusal touches nothing
    ByteFile file(path);
    file.Write(0, record);
    file.Close();
}
