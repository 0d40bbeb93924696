// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <thread>

namespace Fonts {

// Reads the system's font configuration (fontconfig's files and caches, some milliseconds) on a thread of its own,
// made before the application object so that it is read while the display is being connected, instead of when the
// first text is measured. Wait() after the application object is made; the object waits for it when it goes.
class ConfigurationAside {
public:
    ConfigurationAside();
    ~ConfigurationAside();
    ConfigurationAside(const ConfigurationAside&) = delete;
    ConfigurationAside& operator=(const ConfigurationAside&) = delete;

    void Wait();

private:
    std::thread reader_;
};

} // namespace Fonts
