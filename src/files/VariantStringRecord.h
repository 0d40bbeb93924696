// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/GamePath.h"

#include <QString>

class ByteFile;

// A text at position 1 of its file: u16 type code 8, u16 byte count N, then N Windows-1251 bytes.
// Type code 0 is the empty record. Bytes behind the record are left alone and ignored.
namespace VariantStringRecord {

inline constexpr quint16 kEmpty = 0;
inline constexpr quint16 kText = 8;
inline constexpr int kMaxBytes = 65535;

// The whole record for `text`; throws PlatformError when a character has no Windows-1251 byte or the text is
// longer than a record holds. Callers that take typed text check that first and tell the administrator.
QByteArray Encode(const QString& text);

QString Read(ByteFile& file);

} // namespace VariantStringRecord

QString ReadVariantString(const GamePath& path);
void WriteVariantString(const GamePath& path, const QString& text);
