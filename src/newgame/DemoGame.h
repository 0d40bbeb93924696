// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The demo game that scripts/run.sh plays: a new game folder (NewGame) whose hook scripts note their own start in
// hooks.log beside it. Tests and the benchmark lay it out too.
namespace DemoGame {

// The demo folder under the user's data directory.
QString Folder();

// Lays the demo game out in `folder`, which may hold something already (no file is written over), and returns its
// working directory; the settings are not touched. Throws PlatformError.
QString Create(const QString& folder);

} // namespace DemoGame
