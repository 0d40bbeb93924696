#include "HookStarter.h"

#include "PlatformError.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// The interpreter would start fine on a missing script, so the script is opened first; its errno is the
// number the administrator sees.
void CheckReadable(const QString& path) {
#ifdef Q_OS_WIN
    const int fd = _wopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_RDONLY | _O_BINARY);
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd < 0)
        throw PlatformError::FromErrno(errno, path);
#ifdef Q_OS_WIN
    _close(fd);
#else
    ::close(fd);
#endif
}

} // namespace

void ProcessHookStarter::Start(const QString& windowsPath) {
    const QString path = drives_.Native(windowsPath);
    CheckReadable(path);

    QProcess process;
    process.setWorkingDirectory(QDir::currentPath());
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    process.setProgram(QStringLiteral("cmd.exe"));
    process.setNativeArguments(QStringLiteral("/c \"") + QDir::toNativeSeparators(path) + QLatin1Char('"'));
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        // Minimised and given the input focus, as the game's scripts expect.
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMINIMIZED;
        args->flags |= CREATE_NEW_CONSOLE;
    });
#else
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({path});
#endif
    errno = 0;
    if (!process.startDetached()) {
        const int number = errno != 0 ? errno : ENOEXEC;
        throw PlatformError(number, process.errorString() + QStringLiteral(" (") + path + QLatin1Char(')'));
    }
}
