// SPDX-License-Identifier: GPL-3.0-or-later
#include "Console.h"

#include <QWidget>

Console::Console(Services services) : services_(std::move(services)) {}

void Console::Show(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

void Console::Hide(QWidget& window) {
    window.hide();
}

void Console::End(int status) {
    if (ending_)
        return;
    ending_ = true;
    if (services_.quit)
        services_.quit(status);
}

void Console::Guard(const std::function<void()>& handler) {
    if (ending_)
        return;
    try {
        handler();
    } catch (const ConsoleEnding&) {
        // the console is ending: the handler stopped where it was
    } catch (const PlatformError& error) {
        Fail(error);
    } catch (const std::exception& error) {
        Fail(PlatformError(-1, QString::fromLocal8Bit(error.what())));
    }
}

void Console::Fail(const PlatformError& error) {
    if (ending_)
        return;
    ending_ = true; // nothing else runs while the report is on screen
    // A file missing on a share that is not mounted: the administrator reads which setting names it.
    if (const QString share = services_.drives.ShareProblem(); !share.isEmpty() && services_.report)
        services_.report(PlatformError(error.Number(), error.Text() + QLatin1Char(' ') + share));
    else if (services_.report)
        services_.report(error);
    if (services_.quit)
        services_.quit(1);
}
