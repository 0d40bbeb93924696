// SPDX-License-Identifier: GPL-3.0-or-later
// Prepares a game for the browser test: the console's own run plays into the journal and the game files and is ended
// just after event EVENT has started (its headline is out), as a console ended in the middle of a game leaves them;
// EVENT 0 plays the whole game to its end. The game is
// then copied to FOLDER (work/, z/, c/) with the settings that name its drives in FOLDER/config/torvalen/console.ini.
//
// web_game FOLDER [EVENT]
#include "support/Support.h"

#include "generator/Form7.h"
#include "journal/SqliteJournal.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <cstdio>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "web_game FOLDER [EVENT]\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int event = argc > 2 ? std::atoi(argv[2]) : 5;
    {
        TempGame game;
        SeedMarket(game);
        {
            SqliteJournal journal(SqliteJournal::kFileName, {});
            TestConsole t(game, nullptr, nullptr, nullptr, &journal);
            for (int n = 1; n <= 29; ++n)
                t.random.Draw({n});
            if (event > 0)
                EndAtHook(t, event);
            Console::Show(t.console->form7());
            t.console->form7().Text1->setText(QStringLiteral("0"));
            QTest::mouseClick(t.console->form7().Command2, Qt::LeftButton);
        }
        QDir().mkpath(folder);
        const QDir root = QFileInfo(game.work).dir();
        for (const char* part : {"work", "z", "c"})
            if (QProcess::execute(QStringLiteral("cp"),
                                  {QStringLiteral("-a"), root.filePath(QLatin1String(part)), folder}) != 0)
                return 1;
    }
    QSettings settings(folder + QStringLiteral("/config/torvalen/console.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("DriveZ"), folder + QStringLiteral("/z"));
    settings.setValue(QStringLiteral("DriveC"), folder + QStringLiteral("/c"));
    settings.sync();
    std::printf("%s\n", QFile::encodeName(folder + QStringLiteral("/work")).constData());
    return settings.status() == QSettings::NoError ? 0 : 1;
}
