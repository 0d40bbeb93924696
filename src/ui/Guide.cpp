// SPDX-License-Identifier: GPL-3.0-or-later
#include "Guide.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

namespace Guide {

namespace {

QString Installed() {
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../" TORVALEN_DOC_DIR))
        .absoluteFilePath(QLatin1String(kPage));
}

// A program run from the build tree has no installed guide beside it; its build made one.
QString Built() {
    const QString build = QFileInfo(QStringLiteral(TORVALEN_BUILD_DIR)).canonicalFilePath();
    const QString here = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    if (build.isEmpty() || !(here == build || here.startsWith(build + QLatin1Char('/'))))
        return {};
    return QDir(QStringLiteral(TORVALEN_BUILD_DIR "/guide")).absoluteFilePath(QLatin1String(kPage));
}

} // namespace

QString Find() {
    for (const QString& path : {Installed(), Built()})
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return QFileInfo(path).canonicalFilePath();
    return {};
}

bool Open(QWidget* window) {
    const QString path = Find();
    const QString title = window ? window->windowTitle() : QStringLiteral("ТОРВАЛЕН");
    if (path.isEmpty()) {
        QMessageBox::warning(window, title,
                             QStringLiteral("Руководство не найдено: нет файла %1.\nОно входит в пакет "
                                            "torvalen-console; установите пакет заново.")
                                 .arg(QDir::cleanPath(Installed())));
        return false;
    }
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    QMessageBox::warning(
        window, title, QStringLiteral("Не удалось открыть руководство в браузере. Откройте файл сами:\n%1").arg(path));
    return false;
}

QAction* AddHelp(QWidget* window) {
    auto* action = new QAction(QStringLiteral("Справка"), window);
    action->setObjectName(QStringLiteral("HelpAction"));
    action->setShortcut(QKeySequence(Qt::Key_F1));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setToolTip(QStringLiteral("Руководство учителя (F1)"));
    QObject::connect(action, &QAction::triggered, window, [window] { Open(window); });
    window->addAction(action);
    return action;
}

} // namespace Guide
