// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A small game to try the console on: a working directory, folders standing for z: and c:, a sample market and
// hook scripts that only log their own start. Made once, when no installation settings exist yet.
namespace DemoGame {

// The demo folder under the user's data directory.
QString Folder();

// Creates the demo game and the settings file pointing at it when there is no settings file yet; an existing
// settings file is left as it is. Returns the working directory to start the console in. Throws PlatformError.
QString Ensure();

// Lays the demo game out in `folder` and returns its working directory; the settings are not touched.
QString Create(const QString& folder);

} // namespace DemoGame
