// SPDX-License-Identifier: GPL-3.0-or-later
// The stations' address as a QR code, read back by a decoder of its own (zbarimg): the module matrix, and the
// terminal's half blocks parsed back to modules.
#include "QrRead.h"
#include "platform/QrCode.h"

#include <QTest>

#include <vector>

namespace {

using namespace QrRead;

Modules FromCode(const QrCode& code) {
    Modules modules(std::size_t(code.Size()), std::vector<bool>(std::size_t(code.Size())));
    for (int y = 0; y < code.Size(); ++y)
        for (int x = 0; x < code.Size(); ++x)
            modules[std::size_t(y)][std::size_t(x)] = code.Dark(x, y);
    return modules;
}

} // namespace

class TestQrCode : public QObject {
    Q_OBJECT

private slots:
    void matrix_data();
    void matrix();
    void decodes_data() { matrix_data(); }
    void decodes();
    void terminal_data() { matrix_data(); }
    void terminal();
    void refused_data();
    void refused();
};

void TestQrCode::matrix_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("IPv4") << QStringLiteral("http://192.168.1.23:8080/");
    QTest::newRow("IPv6 in brackets") << QStringLiteral("http://[2001:db8:85a3::8a2e:370:7334]:8080/");
    QTest::newRow("a name and a path") << QStringLiteral("https://birzha.school-42.example:8443/station?room=7");
    QTest::newRow("long") << QStringLiteral("http://") + QString(180, QLatin1Char('a')) +
                                 QStringLiteral(".example:65535/");
    QTest::newRow("one character") << QStringLiteral("x");
}

// The quiet zone, the symbol's size and its three finder patterns, as the symbol's standard lays them out.
void TestQrCode::matrix() {
    QFETCH(QString, text);
    const std::optional<QrCode> code = QrCode::Encode(text);
    QVERIFY(code);
    const int quiet = 4, size = code->Size(), symbol = size - 2 * quiet;
    QVERIFY2(symbol >= 21 && symbol <= 177 && (symbol - 21) % 4 == 0, qPrintable(QString::number(symbol)));
    for (int i = 0; i < size; ++i)
        for (int band = 0; band < quiet; ++band) {
            QVERIFY(!code->Dark(i, band));
            QVERIFY(!code->Dark(i, size - 1 - band));
            QVERIFY(!code->Dark(band, i));
            QVERIFY(!code->Dark(size - 1 - band, i));
        }
    // A finder: a dark ring of 7, a light ring of 5, a dark square of 3, and the light separator around it.
    const auto finder = [&](int left, int top) {
        for (int y = -1; y <= 7; ++y)
            for (int x = -1; x <= 7; ++x) {
                const int ring = std::max(std::abs(2 * x - 6), std::abs(2 * y - 6)) / 2; // 0 at the centre
                const bool dark = ring == 3 || ring <= 1;
                if (code->Dark(left + x, top + y) != dark)
                    return false;
            }
        return true;
    };
    QVERIFY(finder(quiet, quiet));
    QVERIFY(finder(size - quiet - 7, quiet));
    QVERIFY(finder(quiet, size - quiet - 7));
    QVERIFY(!finder(size - quiet - 7, size - quiet - 7));
    QVERIFY(!code->Dark(-1, 0) && !code->Dark(0, size) && !code->Dark(size, size));
}

void TestQrCode::decodes() {
    QFETCH(QString, text);
    if (!HaveDecoder())
        QSKIP("zbarimg is not installed (bash scripts/packages.sh zbar-tools)");
    const std::optional<QrCode> code = QrCode::Encode(text);
    QVERIFY(code);
    QCOMPARE(Decode(Picture(FromCode(*code))), text);
}

// Two module rows a line, every module there, the quiet zone too, and a light row below an odd last one.
void TestQrCode::terminal() {
    QFETCH(QString, text);
    const std::optional<QrCode> code = QrCode::Encode(text);
    QVERIFY(code);
    const QStringList lines = code->TerminalLines();
    QCOMPARE(lines.size(), (code->Size() + 1) / 2);
    QString why;
    Modules parsed = FromLines(lines, &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(int(parsed.size()), 2 * int(lines.size()));
    for (const auto& row : parsed)
        QCOMPARE(int(row.size()), code->Size());
    if (code->Size() % 2 == 1) {
        QCOMPARE(parsed.back(), std::vector<bool>(std::size_t(code->Size()), false));
        parsed.pop_back();
    }
    QCOMPARE(parsed, FromCode(*code));
    if (HaveDecoder())
        QCOMPARE(Decode(Picture(parsed)), text);
}

void TestQrCode::refused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");
    QTest::newRow("empty") << QString() << QStringLiteral("нечего записать");
    // 2331 bytes is the most a QR code holds at error correction M.
    QTest::newRow("too long") << QString(2332, QLatin1Char('a')) << QStringLiteral("слишком длинный");
}

void TestQrCode::refused() {
    QFETCH(QString, text);
    QFETCH(QString, why);
    QString problem;
    QVERIFY(!QrCode::Encode(text, &problem));
    QVERIFY2(problem.contains(why), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestQrCode)
#include "tst_qrcode.moc"
