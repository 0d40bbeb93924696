// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include "FileSystem.h"
#include "PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace {

// Where Qt keeps the scope's console.ini. Asked through a name that has no file, since a QSettings reads its file
// as soon as it exists, and the settings file may be a FIFO.
QString ScopeFile(QSettings::Scope scope) {
    const QString probe =
        QSettings(QSettings::IniFormat, scope, QStringLiteral("torvalen"), QStringLiteral("console.path-probe"))
            .fileName();
    return QFileInfo(probe).dir().filePath(QStringLiteral("console.ini"));
}

// One settings file as it stood when it was opened: its bytes, or why it cannot serve.
struct FileRead {
    bool exists = false;
    QString problem;
    QByteArray bytes;
    std::shared_ptr<QTemporaryFile> copy; // the bytes for Qt's INI reader, which reads only a file by its name
    QVariantMap values;                   // what the reader made of them
};

// Every key of one file as Qt's INI reader gives it, or why the reader's copy could not be written.
struct Parsed {
    QString problem;
    QVariantMap values;
};

// The INI reader is Qt's: it reads a private copy of the bytes, never the path again. Where the copy cannot be
// written, the file cannot be read: its keys are not to be reported as unset.
void CopyForReader(const QString& path, FileRead& read) {
    // Qt gives an empty temporary folder when TMPDIR names none; the copy would then land in the current folder.
    const QString folder = QDir::tempPath();
    QString why;
    if (folder.isEmpty()) {
        why = QStringLiteral("папки %1 нет").arg(qEnvironmentVariable("TMPDIR"));
    } else {
        read.copy =
            std::make_shared<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("torvalen-settings-XXXXXX.ini")));
        if (read.copy->open() && read.copy->write(read.bytes) == read.bytes.size() && read.copy->flush())
            return;
        why = read.copy->errorString();
        read.copy.reset();
    }
    read.problem = QStringLiteral("Файл настроек %1 не удалось прочитать: программа читает его копию во временной "
                                  "папке %2, а записать копию нельзя: %3. Освободите место в этой папке или дайте "
                                  "право писать в неё (её задаёт переменная окружения TMPDIR).")
                       .arg(path, folder.isEmpty() ? qEnvironmentVariable("TMPDIR") : folder, why);
}

// The file is opened, looked at and read at every question, as ever; its copy is written and parsed once for the
// same bytes, and kept for the process: the console asks a dozen questions at its start.
Parsed ParseSettingsFile(const QString& path, const QByteArray& bytes) {
    static QMutex mutex;
    static QHash<QString, std::pair<QByteArray, Parsed>> parsed; // by path and temporary folder
    const QString key = path + QChar(0) + QDir::tempPath();
    const QMutexLocker lock(&mutex);
    if (const auto known = parsed.constFind(key); known != parsed.cend() && known->first == bytes)
        return known->second;
    FileRead read;
    read.bytes = bytes;
    CopyForReader(path, read);
    Parsed result;
    result.problem = read.problem;
    if (read.copy) {
        const QSettings reader(read.copy->fileName(), QSettings::IniFormat);
        for (const QString& name : reader.allKeys())
            result.values.insert(name, reader.value(name));
    }
    // A copy that could not be written is tried again at the next question.
    if (result.problem.isEmpty())
        parsed.insert(key, {bytes, result});
    return result;
}

FileRead ReadSettingsFile(const QString& path) {
    FileRead read;
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then refused unread.
    // A link to the settings file is the installation's own choice: it is followed.
    const Descriptor fd = Fs::OpenFollowing(path, Fs::Access::Read);
    if (!fd.Valid()) {
        if (errno != ENOENT) {
            read.exists = true;
            read.problem =
                QStringLiteral("Файл настроек %1 не читается: %2.").arg(path, PlatformError::SystemText(errno));
        }
        return read;
    }
    read.exists = true;
    const FileLook info = Fs::LookAt(fd);
    if (info.kind == FileKind::Unreachable) {
        read.problem =
            QStringLiteral("Файл настроек %1 не читается: %2.").arg(path, PlatformError::SystemText(info.error));
    } else if (info.kind != FileKind::Regular) {
        read.problem = QStringLiteral("На месте файла настроек %1 — %2, а не обычный файл. Удалите его и запишите "
                                      "туда файл настроек.")
                           .arg(path, WordsFor(info.kind).name);
    } else {
        QFile file;
        if (file.open(fd.Fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            read.bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            read.problem = QStringLiteral("Файл настроек %1 не читается: %2.").arg(path, file.errorString());
        else {
            Parsed parsed = ParseSettingsFile(path, read.bytes);
            read.problem = std::move(parsed.problem);
            read.values = std::move(parsed.values);
        }
    }
    return read;
}

// The key's value in the first file that holds it, and that file.
QVariant Lookup(const char* key, QString* holder = nullptr) {
    for (const QString& path : {Settings::FilePath(), Settings::SystemFilePath()}) {
        const FileRead read = ReadSettingsFile(path);
        if (!read.exists || !read.problem.isEmpty())
            continue;
        const QVariant value = read.values.value(QLatin1String(key));
        if (value.isValid()) {
            if (holder)
                *holder = path;
            return value;
        }
    }
    return {};
}

// A line of an INI file that sets a key, as Qt's reader splits the file: a line ends at LF, CR or CRLF unless a
// backslash carries it on, a line that starts with ';' is a comment, and the lines before any section belong to
// [General], as every [General] section does (its name in any case).
struct KeyLine {
    int number = 0;   // 1-based, of the line it starts on
    int header = 0;   // the line of the section header it lies under; 0 before any
    QString key;      // the section's name and '/' before it, outside [General]
    QByteArray value; // the bytes after '=', as written
};

std::vector<KeyLine> KeyLines(const QByteArray& bytes) {
    std::vector<KeyLine> lines;
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QString section;
    int header = 0;
    int number = 1;
    qsizetype i = 0;
    const auto lineEnd = [&data](qsizetype at) { return data.at(at) == '\n' || data.at(at) == '\r'; };
    // Steps over one line end (CRLF as one) and counts it.
    const auto pastEnd = [&](qsizetype at) {
        ++number;
        return at + (data.at(at) == '\r' && at + 1 < data.size() && data.at(at + 1) == '\n' ? 2 : 1);
    };
    while (i < data.size()) {
        const int first = number;
        const qsizetype start = i;
        while (i < data.size() && !lineEnd(i)) {
            if (data.at(i) == '\\' && i + 1 < data.size() && lineEnd(i + 1)) {
                i = pastEnd(i + 1);
                continue;
            }
            i += data.at(i) == '\\' && i + 1 < data.size() ? 2 : 1;
        }
        const QByteArray line = data.mid(start, i - start).trimmed();
        if (i < data.size())
            i = pastEnd(i);
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            const QString name = QString::fromUtf8(line.mid(1, close < 0 ? -1 : close - 1).trimmed());
            section = name.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0 ? QString() : name + u'/';
            header = first;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue; // sets nothing
        const QByteArray key = QByteArray::fromPercentEncoding(line.left(equals).trimmed());
        lines.push_back({first, header, section + QString::fromUtf8(key), line.mid(equals + 1)});
    }
    return lines;
}

// The lines that set `key` in the first settings file that has any, by the line scan: Qt's reader cannot tell a
// key set twice, nor one whose bytes it dropped.
std::vector<KeyLine> LinesOf(const char* key, QString* holder) {
    for (const QString& path : {Settings::FilePath(), Settings::SystemFilePath()}) {
        const FileRead read = ReadSettingsFile(path);
        if (!read.exists || !read.problem.isEmpty())
            continue;
        std::vector<KeyLine> found;
        for (KeyLine& line : KeyLines(read.bytes))
            if (line.key == QLatin1String(key))
                found.push_back(std::move(line));
        if (!found.empty()) {
            *holder = path;
            return found;
        }
    }
    return {};
}

// "2 и 7", "2, 5 и 7".
QString LineList(const std::vector<KeyLine>& lines) {
    QStringList numbers;
    for (const KeyLine& line : lines)
        numbers << QString::number(line.number);
    const QString last = numbers.takeLast();
    return numbers.join(QStringLiteral(", ")) + QStringLiteral(" и ") + last;
}

// True when the value holds a semicolon outside double quotes, where the INI reader cuts it.
bool CutBySemicolon(const QByteArray& value) {
    bool quoted = false;
    for (const char ch : value) {
        if (ch == '"')
            quoted = !quoted;
        else if (ch == ';' && !quoted)
            return true;
    }
    return false;
}

} // namespace

namespace Settings {

QString FilePath() {
    return ScopeFile(QSettings::UserScope);
}

QString SystemFilePath() {
    return ScopeFile(QSettings::SystemScope);
}

QString FileProblem(const QString& path) {
    return ReadSettingsFile(path).problem;
}

QString FilesProblem() {
    if (QString problem = FileProblem(FilePath()); !problem.isEmpty())
        return problem;
    return FileProblem(SystemFilePath());
}

std::optional<QString> Value(const char* key) {
    const QVariant value = Lookup(key);
    if (!value.isValid() || value.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return value.toString();
}

QString FileHolding(const char* key) {
    QString holder;
    Lookup(key, &holder);
    return holder;
}

QString Problem(const char* key) {
    QString file;
    const std::vector<KeyLine> lines = LinesOf(key, &file);
    if (lines.empty())
        return QString();
    // Qt's reader takes the last of them and says nothing: an empty AdminLogin= after a set one reads as unset.
    if (lines.size() > 1) {
        QString text = QStringLiteral("Параметр %1 задан в файле настроек %2 несколько раз, в строках %3: программы "
                                      "взяли бы значение из последней из них и промолчали бы об остальных. Оставьте "
                                      "одну строку с параметром %1.")
                           .arg(QLatin1String(key), file, LineList(lines));
        if (std::any_of(lines.begin(), lines.end(),
                        [&](const KeyLine& line) { return line.header != lines.front().header; }))
            text += QStringLiteral(" Строки до первого заголовка раздела и все разделы [General] — один и тот же "
                                   "раздел: оставьте один раздел [General].");
        return text;
    }
    // Qt's reader drops a byte that is not UTF-8 without a word, and the value becomes another one.
    if (!lines.front().value.isValidUtf8())
        return QStringLiteral("Значение параметра %1 в файле настроек %2 (строка %3) содержит байты не в кодировке "
                              "UTF-8 (например, букву, записанную в Windows-1251): программы отбросили бы их и "
                              "взяли бы другое значение. Сохраните файл настроек в кодировке UTF-8.")
            .arg(QLatin1String(key), file, QString::number(lines.front().number));
    const QVariant value = Lookup(key);
    if (!value.isValid())
        return QString();
    // An INI value with an unquoted comma is read as a list: it is neither unset nor the text that was meant.
    if (value.typeId() == QMetaType::QStringList)
        return QStringLiteral("Значение параметра %1 в файле настроек %2 содержит запятую и поэтому читается как "
                              "список. Заключите значение в двойные кавычки: %1=\"…\".")
            .arg(QLatin1String(key), file);
    // An unquoted semicolon starts a comment: the value would be taken cut short, without a word.
    if (CutBySemicolon(lines.front().value))
        return QStringLiteral("Значение параметра %1 в файле настроек %2 содержит точку с запятой, после которой всё "
                              "считается комментарием. Заключите значение в двойные кавычки: %1=\"…\".")
            .arg(QLatin1String(key), file);
    return QString();
}

namespace {

// By device and inode: $HOME reached through a link names the same folder by another text.
bool SameFolder(const QString& one, const QString& other) {
    if (QDir::cleanPath(one) == QDir::cleanPath(other))
        return true;
    const FileLook first = Fs::LookThrough(one);
    const FileLook second = Fs::LookThrough(other);
    return first.kind == FileKind::Folder && second.kind == FileKind::Folder &&
           first.identity.SameFile(second.identity);
}

} // namespace

WorkDir ChooseWorkDir(const QString& commandLine, const QString& current, const QString& home) {
    WorkDir chosen;
    if (!commandLine.isEmpty()) {
        chosen.path = commandLine;
        chosen.from = WorkDir::From::CommandLine;
        return chosen;
    }
    const QString key = QLatin1String(kWorkDir);
    if (QString problem = Problem(kWorkDir); !problem.isEmpty()) {
        chosen.path = current;
        chosen.from = WorkDir::From::Setting;
        chosen.problem = problem;
        return chosen;
    }
    const std::optional<QString> value = Value(kWorkDir);
    if (value && !value->isEmpty()) {
        const QString file = FileHolding(kWorkDir);
        chosen.path = *value;
        chosen.from = WorkDir::From::Setting;
        const FileLook info = Fs::LookThrough(*value);
        if (QDir::isRelativePath(*value))
            chosen.problem = QStringLiteral("Параметр %1 в файле настроек %2 задаёт относительный путь «%3»: укажите "
                                            "рабочий каталог консоли полным путём, от корня (/…).")
                                 .arg(key, file, *value);
        else if (!info.Exists())
            chosen.problem = QStringLiteral("Рабочий каталог %3, который задаёт параметр %1 в файле настроек %2, "
                                            "недоступен: %4. Создайте его (например, командой torvalen-new-game) или "
                                            "исправьте параметр.")
                                 .arg(key, file, *value, PlatformError::SystemText(info.error));
        else if (info.kind != FileKind::Folder)
            chosen.problem = QStringLiteral("Параметр %1 в файле настроек %2 задаёт %3, но это не каталог. Укажите в "
                                            "нём рабочий каталог консоли.")
                                 .arg(key, file, *value);
        else if (!Fs::May(*value, Fs::kSearch))
            chosen.problem = QStringLiteral("В рабочий каталог %3, который задаёт параметр %1 в файле настроек %2, "
                                            "нельзя войти: %4. Дайте пользователю консоли право входить в него.")
                                 .arg(key, file, *value, PlatformError::SystemText(errno));
        return chosen;
    }
    chosen.path = current;
    chosen.from = WorkDir::From::Current;
    // The desktop menu starts programs in the home folder, which is no game's folder unless a school says so.
    if (!home.isEmpty() && SameFolder(current, home)) {
        // A file that cannot be read may well hold WorkDir: it is not said to be unset.
        if (const QString unread = FileProblem(FilePath()); !unread.isEmpty()) {
            chosen.problem = QStringLiteral("Параметр %1 неизвестен, пока не читается файл настроек %2, а текущий "
                                            "каталог — домашний (%3), и в нём нет файлов игры.")
                                 .arg(key, FilePath(), home);
            return chosen;
        }
        chosen.problem = QStringLiteral("Не задан параметр %1 в файле настроек %2, а текущий каталог — домашний "
                                        "(%3): так консоль запускается из меню, и в нём нет файлов игры. Укажите в "
                                        "параметре %1 рабочий каталог консоли; новую игру с рабочим каталогом создаёт "
                                        "команда torvalen-new-game.")
                             .arg(key, FilePath(), home);
    }
    return chosen;
}

WorkDir ChooseWorkDir(const QString& commandLine) {
    return ChooseWorkDir(commandLine, QDir::currentPath(), QDir::homePath());
}

QString Origin(const WorkDir& workDir) {
    switch (workDir.from) {
    case WorkDir::From::Setting: {
        const QString file = FileHolding(kWorkDir);
        return QStringLiteral("параметр %1 в файле настроек %2")
            .arg(QLatin1String(kWorkDir), file.isEmpty() ? FilePath() : file);
    }
    case WorkDir::From::CommandLine:
        return QStringLiteral("параметр --workdir");
    default:
        return QStringLiteral("текущий каталог");
    }
}

} // namespace Settings
