#pragma once

#include "Drives.h"

#include <QString>

// Starts the game's hook scripts (c:\sobyt\ccc1.bat ...): detached, in the console's working directory,
// without arguments and without waiting. What a script does or returns is not looked at.
class HookStarter {
public:
    virtual ~HookStarter() = default;
    // Throws PlatformError when the script is missing or cannot be started.
    virtual void Start(const QString& windowsPath) = 0;
};

class ProcessHookStarter : public HookStarter {
public:
    explicit ProcessHookStarter(const Drives& drives) : drives_(drives) {}
    void Start(const QString& windowsPath) override;

private:
    const Drives& drives_;
};
