// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The station page's files, compiled in (exchange/page/), as the web server's fixed table: the page at /, its style
// and its script. The page draws no chart, so it needs no library from the system.

#include "web/WebServer.h"

#include <vector>

namespace StationPage {

std::vector<Web::Asset> Assets();

} // namespace StationPage
