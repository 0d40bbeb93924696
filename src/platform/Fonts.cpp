// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fonts.h"

#include <fontconfig/fontconfig.h>

namespace Fonts {

// fontconfig makes its configuration once and sets it atomically: should Qt ask for it meanwhile, one of the two is
// kept and the other freed.
ConfigurationAside::ConfigurationAside() : reader_([] { FcInit(); }) {}

ConfigurationAside::~ConfigurationAside() {
    Wait();
}

void ConfigurationAside::Wait() {
    if (reader_.joinable())
        reader_.join();
}

} // namespace Fonts
