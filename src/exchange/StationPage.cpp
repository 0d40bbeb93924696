// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationPage.h"

#include <QFile>

// Outside any namespace, as Qt's resource initialiser must be.
static void LoadStationResources() {
    // Makes the ":/station/" paths known to QFile before Assets opens them; when resources come
    // from a static library, the linker may drop them without this call.
    Q_INIT_RESOURCE(station);
}

namespace StationPage {

std::vector<Web::Asset> Assets() {
    LoadStationResources();
    // Returns one file's whole content, so the table owns its bytes and holds no open file.
    const auto compiled = [](const char* name) {
        QFile file(QStringLiteral(":/station/") + QLatin1String(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    return {
        {"/", "text/html; charset=utf-8", compiled("index.html")},
        {"/station.css", "text/css; charset=utf-8", compiled("station.css")},
        {"/station.js", "text/javascript; charset=utf-8", compiled("station.js")},
        {"/icon.png", "image/png", compiled("icon.png")},
    };
}

} // namespace StationPage
