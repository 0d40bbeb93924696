// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResourceKind.h"

// Finds a resource's label by using its index as the position in a table, so the table must keep
// the enum's order. An index outside 0 to 16 throws std::out_of_range.
QString ResourceName(ResourceKind r) {
    static const std::array<const char*, kResourceCount> names = {
        "Деньги",     "Бензин", "Зерно",          "Уголь",         "Меха и кожа", "Автотранспорт",
        "Вооружение", "Бумага", "Компьютеры",     "Драг. металлы", "Фрукты",      "Медикаменты",
        "Сталь",      "Мясо",   "Стройматериалы", "Соя",           "Каучук",
    };
    return QString::fromUtf8(names.at(static_cast<std::size_t>(Index(r))));
}
