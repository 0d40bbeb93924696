// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Numbers typed into boxes and shown in them follow the user's regional settings (QLocale's default).
namespace Numbers {

// A finite number in the locale's notation: optional sign and exponent, blanks around it ignored,
// no digit grouping (so "1,5" can never be misread as 15). Nothing for anything else, "nan" and "inf" included.
std::optional<double> FromText(const QString& text);

// Up to 15 significant digits, no digit grouping, no decimal part for whole numbers.
QString ToText(double value);

// To the nearest whole number, a tie to the even one; nothing when the result leaves -32768..32767.
std::optional<std::int16_t> RoundToInt16(double value);

} // namespace Numbers
