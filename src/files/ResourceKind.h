// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>

// The 17 game resources. The index is the key of every quantity, price and elasticity the game keeps.
enum class ResourceKind : int {
    Money = 0,
    Petrol = 1,
    Grain = 2,
    Coal = 3,
    FursAndLeather = 4,
    MotorVehicles = 5,
    Armament = 6,
    Paper = 7,
    Computers = 8,
    PreciousMetals = 9,
    Fruit = 10,
    Medicines = 11,
    Steel = 12,
    Meat = 13,
    BuildingMaterials = 14,
    Soya = 15,
    Rubber = 16,
};

inline constexpr int kResourceCount = 17;
inline constexpr ResourceKind kFirstGood = ResourceKind::Petrol;
inline constexpr ResourceKind kLastGood = ResourceKind::Rubber;

constexpr int Index(ResourceKind r) {
    return static_cast<int>(r);
}
constexpr ResourceKind Resource(int index) {
    return static_cast<ResourceKind>(index);
}

// The resource's only display name, as its label on the starting-quantities window reads.
QString ResourceName(ResourceKind r);
