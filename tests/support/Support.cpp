#include "Support.h"

#include "files/SlotFile.h"
#include "generator/EventCatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <stdexcept>

TempGame::TempGame() {
    if (!dir_.isValid())
        throw std::runtime_error("no temporary directory");
    const QDir root(dir_.path());
    work = root.filePath(QStringLiteral("work"));
    z = root.filePath(QStringLiteral("z"));
    c = root.filePath(QStringLiteral("c"));
    QDir().mkpath(work);
    QDir().mkpath(z + QStringLiteral("/resource/team"));
    QDir().mkpath(c + QStringLiteral("/sobyt"));
    drives = Drives(z, c);
    previous_ = QDir::currentPath();
    QDir::setCurrent(work);
}

TempGame::~TempGame() {
    QDir::setCurrent(previous_);
}

void RecordingHookStarter::Start(const QString& windowsPath) {
    started << windowsPath;
    if (onStart)
        onStart(windowsPath);
}

double ScriptedRandom::Fraction() {
    if (fractions.isEmpty())
        throw std::logic_error("the scripted draw ran out of fractions");
    ++taken;
    return fractions.takeFirst();
}

void ScriptedRandom::Draw(std::initializer_list<int> numbers) {
    for (int n : numbers)
        fractions << For(n);
}

TestConsole::TestConsole(const TempGame& game, HookStarter* hooks, const EventCatalogue* catalogue,
                         RandomSource* randomSource) {
    Services services;
    services.drives = game.drives;
    services.hooks = hooks ? hooks : &recorder;
    services.random = randomSource ? randomSource : &random;
    services.catalogue = catalogue ? catalogue : &EventCatalogue::Standard();
    services.warn = [this](const QString& text) { warnings << text; };
    services.report = [this](const PlatformError& error) { reports << error; };
    services.quit = [this](int status) { exits << status; };
    console = std::make_unique<Console>(std::move(services));
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture file");
}

QByteArray DoubleBytes(double value) {
    return SlotFile::Encode(value);
}

bool Exists(const QString& path) {
    return QFileInfo::exists(path);
}
