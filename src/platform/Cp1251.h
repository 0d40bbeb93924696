// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Every text the game keeps in a file is Windows-1251, one byte per character.
namespace Cp1251 {

// False where this Qt build has no Windows-1251 converter; the console refuses to start then.
bool Available();

// The text's Windows-1251 bytes, or nothing when a character has no place in the code page.
std::optional<QByteArray> Encode(const QString& text);

// Bytes the code page leaves undefined decode to a replacement character, which never encodes back.
QString Decode(const QByteArray& bytes);

bool Representable(const QString& text);

// The refusal shown when `what` (for instance "Новый пароль") holds a character the code page cannot hold.
QString Refusal(const QString& what);

} // namespace Cp1251
