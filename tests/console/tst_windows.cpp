// SPDX-License-Identifier: GPL-3.0-or-later
// Every window against its design table: names, kinds, texts, geometry in twips, fonts, colours, alignment,
// focus order and title bar, read from the live widgets; and every fixed text fits its control in the font
// actually used, in real Cyrillic glyphs. The expected values are typed from the designs.
#include "support/ConsoleSupport.h"

#include "console/Form1.h"
#include "console/Form10.h"
#include "console/Form2.h"
#include "console/Form5.h"
#include "console/Form8.h"
#include "console/Form9.h"
#include "generator/Form11.h"
#include "generator/Form12.h"
#include "generator/Form7.h"
#include "setup/Form3.h"
#include "setup/Form4.h"
#include "setup/Form6.h"
#include "ui/FirstFrame.h"
#include "ui/FormKit.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// Each kind picks the widget class and the extra checks in matchesItsTable. Text and Password are
// both QLineEdit and differ in echo mode; Label and Picture are both QLabel, and Picture skips the
// font checks.
enum class Kind { Label, Text, Password, Button, List, Line, Picture };
// The title bar as window flags: None is frameless, NoButtons is a customised frame with a title
// but no close, minimise or maximise button, and Standard has neither the frameless nor the
// customise flag.
enum class Bar { None, NoButtons, Standard };

constexpr Qt::Alignment kCentre = Qt::AlignHCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft;

// One expected control, in the design's units: twips for places and sizes, points for the font.
// The defaults describe a plain control, so the helpers below fill only the leading members and
// leave the rest. An invalid colour means that the colour is not checked.
struct Control {
    const char* name;
    Kind kind;
    QString text;
    int left, top, width, height; // for a line: x1, y1, x2, y2
    QString family = QStringLiteral("MS Sans Serif");
    double points = 8.25;
    bool bold = false;
    QColor color = {};      // the text colour, or a line's colour; none: the default
    QColor background = {}; // none: the window's
    Qt::Alignment align = kLeft;
};

// One expected window. The index of an entry in Windows() is what a test row carries, and the list
// is built anew on each call, so the order of entries has to be the same every time.
struct Window {
    const char* name;
    // Fetches the live window from the console under test. It is a function because the console
    // does not exist yet when the table is built.
    std::function<QWidget&(ConsoleWindows&)> open;
    QString title; // null: no caption
    Bar bar;
    int width, height;
    QColor background;
    QList<Control> controls;
    QStringList focus; // in order; the first has the focus on first show
};

// A label in the default font, 8.25 points, left aligned. The literals are Cyrillic, hence
// fromUtf8.
Control L(const char* name, const char* text, int l, int t, int w, int h) {
    return {name, Kind::Label, QString::fromUtf8(text), l, t, w, h};
}
// A label with its own font and colours. An invalid colour, written {}, leaves the colour
// unchecked, and a background left out does the same for the label's fill.
Control L(const char* name, const char* text, int l, int t, int w, int h, const char* family, double pt, bool bold,
          QColor color, Qt::Alignment align, QColor background = {}) {
    return {name,       Kind::Label, QString::fromUtf8(text), l, t, w, h, QString::fromLatin1(family), pt, bold, color,
            background, align};
}
// A button. No colour can be given, since only labels have their colours compared.
Control B(const char* name, const char* text, int l, int t, int w, int h, double pt = 8.25, bool bold = false) {
    return {name, Kind::Button, QString::fromUtf8(text), l, t, w, h, QStringLiteral("MS Sans Serif"), pt, bold};
}
// An edit box. It has no text to give, because the test requires each box to be empty at creation;
// hides selects the password echo mode.
Control T(const char* name, int l, int t, int w, int h, bool hides = false) {
    return {name, hides ? Kind::Password : Kind::Text, QString(), l, t, w, h};
}
// A line, whose two end points take the places of left, top, width and height. The empty family
// and zero size are never compared, as the line case leaves the loop before the font checks.
Control Ln(const char* name, int x1, int y1, int x2, int y2, QColor color) {
    return {name, Kind::Line, QString(), x1, y1, x2, y2, {}, 0, false, color};
}

const QColor kGreen(0, 128, 0);
const QColor kBlue192(0, 0, 192);

// Builds the whole design table. A control is looked up by its object name, so a renamed control
// fails its test even when it looks the same on screen.
QList<Window> Windows() {
    const char* comic = "Comic Sans MS";
    const char* sans = "MS Sans Serif";
    QList<Window> windows;
    // The null title and the {} background switch off the caption and colour checks for this
    // window. In the tables the focus list is independent of the controls list: here focus starts
    // on Command3, though the labels and boxes are listed before it.
    windows << Window{
        "Form1",
        [](ConsoleWindows& c) -> QWidget& { return c.form1(); },
        QString(),
        Bar::None,
        4140,
        4110,
        {},
        {L("Label4", "Биржевая игра \"ТОРВАЛЕН\"", 263, 120, 3735, 855, comic, 14.25, true, kGreen, kCentre),
         L("Label1", "Администратор", 143, 1080, 3855, 495, comic, 14.25, true, kBlue192, kCentre),
         L("Label2", "Логин:", 263, 1800, 1815, 255), T("Text1", 263, 2040, 3615, 375),
         L("Label3", "Пароль:", 263, 2520, 1815, 255), T("Text2", 263, 2760, 2295, 375, true),
         B("Command3", "Изменить", 2783, 2760, 1095, 375), B("Command1", "Вход", 263, 3480, 1575, 495, 9.75),
         B("Command2", "Выход", 2303, 3480, 1575, 495, 9.75)},
        {"Command3", "Command2", "Command1", "Text2", "Text1"}};
    // Focus does not follow the places on screen: it starts on Command6 at 2040, goes down to
    // Command5 at 2640, and then climbs through Command4, Command2 and Command1.
    windows << Window{"Form2",
                      [](ConsoleWindows& c) -> QWidget& { return c.form2(); },
                      QString(),
                      Bar::None,
                      3900,
                      3375,
                      {},
                      {B("Command1", "Регистрация команд", 120, 240, 3615, 495, 8.25, true),
                       B("Command2", "Установка первоначальных ресурсов ", 120, 840, 3615, 495, 8.25, true),
                       B("Command4", "Мировые новости", 120, 1440, 3615, 495, 8.25, true),
                       B("Command6", "Обнуление файла команд", 120, 2040, 3615, 495, 8.25, true),
                       B("Command5", "Выход", 120, 2640, 3615, 495, 8.25, true)},
                      {"Command6", "Command5", "Command4", "Command2", "Command1"}};
    windows << Window{"Form10",
                      [](ConsoleWindows& c) -> QWidget& { return c.form10(); },
                      QString(),
                      Bar::None,
                      3045,
                      1305,
                      {},
                      {L("Label1", "Неверный пароль", 135, 120, 2655, 375, sans, 9.75, false, {}, kCentre),
                       B("Command1", "виноват, исправлюсь!!!", 360, 720, 2175, 495)},
                      {"Command1"}};
    // The list has a tab stop too, the last one, so it belongs in the focus list with the buttons.
    // It must hold no rows when the window is first shown.
    windows << Window{"Form5",
                      [](ConsoleWindows& c) -> QWidget& { return c.form5(); },
                      QStringLiteral("Информация о командах"),
                      Bar::Standard,
                      5820,
                      7950,
                      {},
                      {L("Label1", "Информация о командах", 120, 120, 5295, 615, comic, 20.25, true, kGreen, kCentre),
                       Ln("Line1", 120, 840, 5640, 840, kBlue192),
                       {"List1", Kind::List, QString(), 240, 1080, 5295, 5910},
                       B("Command3", "Вывести", 240, 7320, 1455, 495),
                       B("Command1", "Регистрация", 2160, 7320, 1455, 495),
                       B("Command2", "Меню", 4080, 7320, 1455, 495)},
                      {"Command3", "Command2", "Command1", "List1"}};
    // All three boxes are passed with hides set, so each must be in password echo mode, the new
    // password and its confirmation as well as the old one.
    windows << Window{"Form8",
                      [](ConsoleWindows& c) -> QWidget& { return c.form8(); },
                      QString(),
                      Bar::None,
                      3660,
                      3405,
                      {},
                      {L("Label1", "Старый пароль", 480, 120, 2175, 255), T("Text1", 480, 360, 2655, 375, true),
                       L("Label2", "Новый пароль", 480, 960, 2655, 255), T("Text2", 480, 1200, 2655, 375, true),
                       L("Label3", "Подтверждение нового пароля", 480, 1800, 2655, 255),
                       T("Text3", 480, 2040, 2655, 375, true), B("Command1", "Изменить", 120, 2880, 1455, 375),
                       B("Command2", "Отмена", 2040, 2880, 1455, 375)},
                      {"Command2", "Command1", "Text3", "Text2", "Text1"}};
    windows << Window{
        "Form9",
        [](ConsoleWindows& c) -> QWidget& { return c.form9(); },
        QString(),
        Bar::None,
        4830,
        1515,
        {},
        {L("Label1", "Неверное подтверждение нового пароля!", 248, 240, 4335, 375, sans, 9.75, false, {}, kLeft),
         B("Command1", "виноват, исправлюсь!!!", 1328, 840, 2175, 495)},
        {"Command1"}};

    // The fixed part of Form4: six controls, to which the loop below adds 17 pairs of label and
    // box, 40 in all. The order in this list does not matter to the tests, which find controls by
    // name.
    QList<Control> form4 = {L("Label1", "Установка первоначального количества ресурсов", 330, 120, 7215, 495, comic,
                              14.25, true, kGreen, kCentre),
                            Ln("Line1", 120, 720, 7680, 720, kBlue192),
                            Ln("Line2", 120, 5640, 7680, 5640, kBlue192),
                            B("Command1", "Установить", 120, 5880, 2295, 495),
                            B("Command3", "Вывести", 2760, 5880, 2295, 495),
                            B("Command2", "Отмена", 5400, 5880, 2295, 495)};
    // One label and its edit box, which share a top. Every box starts 225 twips after its label
    // ends: 195 + 2295 = 2490, and the box is at 2715.
    struct Row {
        const char* label;
        const char* box;
        const char* text;
        int labelLeft, boxLeft, top;
    };
    // Money stands alone above two columns of eight. The columns start at 1680 and step by 480, so
    // the eighth row is at 1680 + 7 * 480 = 5040. The money pair runs from 2062 to 4582 + 1200 =
    // 5782, whose middle, 3922, is that of the 7845 wide window.
    const Row rows[] = {{"Label2", "Text2", "Деньги", 2062, 4582, 960},
                        {"Label3", "Text3", "Бензин", 195, 2715, 1680},
                        {"Label4", "Text4", "Зерно", 195, 2715, 2160},
                        {"Label5", "Text5", "Уголь", 195, 2715, 2640},
                        {"Label6", "Text6", "Меха и кожа", 195, 2715, 3120},
                        {"Label7", "Text7", "Автотранспорт", 195, 2715, 3600},
                        {"Label8", "Text8", "Вооружение", 195, 2715, 4080},
                        {"Label9", "Text9", "Бумага", 195, 2715, 4560},
                        {"Label10", "Text10", "Компьютеры", 195, 2715, 5040},
                        {"Label11", "Text11", "Драг. металлы", 4035, 6555, 1680},
                        {"Label12", "Text12", "Фрукты", 4035, 6555, 2160},
                        {"Label13", "Text13", "Медикаменты", 4035, 6555, 2640},
                        {"Label14", "Text14", "Сталь", 4035, 6555, 3120},
                        {"Label15", "Text15", "Мясо", 4035, 6555, 3600},
                        {"Label16", "Text16", "Стройматериалы", 4035, 6555, 4080},
                        {"Label17", "Text17", "Соя", 4035, 6555, 4560},
                        {"Label18", "Text18", "Каучук", 4035, 6555, 5040}};
    for (const Row& row : rows) {
        // Compared as strings, since == on two const char* would compare addresses. The money row
        // differs in its label's background, dark blue in place of dark green, and in its wider
        // box.
        const bool money = QLatin1String(row.label) == QLatin1String("Label2");
        form4 << L(row.label, row.text, row.labelLeft, row.top, 2295, 375, sans, 9.75, true, QColor(255, 255, 0),
                   kCentre, money ? QColor(0, 0, 128) : QColor(0, 64, 0));
        form4 << T(row.box, row.boxLeft, row.top, money ? 1200 : 1095, 375);
    }
    windows << Window{"Form4",
                      [](ConsoleWindows& c) -> QWidget& { return c.form4(); },
                      QStringLiteral("Установка первоначального количества ресурсов"),
                      Bar::Standard,
                      7845,
                      6570,
                      {},
                      form4,
                      {"Command3", "Command2", "Command1", "Text18", "Text17", "Text16", "Text15",
                       "Text14",   "Text13",   "Text12",   "Text11", "Text10", "Text9",  "Text8",
                       "Text7",    "Text6",    "Text5",    "Text4",  "Text3",  "Text2"}};

    // Both lines are named Line1, so Find tells them apart by their top, 1800 or 3240. They run
    // from right to left, x1 being 6765 and x2 120, and the end points are compared in that order;
    // a line drawn the other way round would fail.
    windows << Window{
        "Form3",
        [](ConsoleWindows& c) -> QWidget& { return c.form3(); },
        QStringLiteral("Регистрация команд"),
        Bar::NoButtons,
        6900,
        4230,
        {},
        {{"Image1", Kind::Picture, QString(), 120, 120, 1605, 1515},
         L("Label1", "РЕГИСТРАЦИЯ", 2040, 120, 4455, 615, comic, 26.25, true, kBlue192, kCentre),
         L("Label2", "КОМАНД", 2040, 720, 4455, 975, comic, 36, true, kBlue192, kCentre),
         Ln("Line1", 6765, 1800, 120, 1800, kGreen),
         L("Label3", "Введите название вашей команды", 503, 2040, 2535, 495, sans, 9.75, false, {}, kLeft),
         L("Label4", "Введите пароль доступа", 3863, 2040, 2535, 375, sans, 9.75, false, {}, kLeft),
         T("Text1", 503, 2640, 2535, 375),
         T("Text2", 3863, 2640, 2535, 375, true),
         Ln("Line1", 6765, 3240, 120, 3240, kGreen),
         B("Command1", "Зарегистрировать", 240, 3480, 1935, 495),
         B("Command2", "Список команд", 2520, 3480, 1935, 495),
         B("Command3", "Выход", 4800, 3480, 1935, 495)},
        {"Command3", "Command2", "Command1", "Text2", "Text1"}};
    // The warning has to wrap: at 13.5 points, which is 18 pixels, it gets a label of 6615 by 855
    // twips, or 441 by 57 pixels, and textsFitInRealGlyphs checks that all its lines fit in that
    // height.
    windows << Window{"Form6",
                      [](ConsoleWindows& c) -> QWidget& { return c.form6(); },
                      QString(),
                      Bar::None,
                      7170,
                      1860,
                      {},
                      {L("Label1", "Вся информация о командах обнулится!!! Вы уверены что хотите сделать это???", 240,
                         120, 6615, 855, sans, 13.5, true, QColor(255, 0, 0), kCentre),
                       B("Command1", "Конечно да!!!", 120, 1200, 3135, 495, 8.25, true),
                       B("Command2", "Нет, не совсем", 3840, 1200, 3135, 495, 8.25, true)},
                      {"Command2", "Command1"}};
    // The double spaces in the label belong to the expected text, which is compared exactly. The
    // word check in textsFitInRealGlyphs skips the empty parts that they produce.
    windows << Window{
        "Form7",
        [](ConsoleWindows& c) -> QWidget& { return c.form7(); },
        QStringLiteral("Генератор мировых событий"),
        Bar::NoButtons,
        6135,
        3105,
        {},
        {L("Label1", "Введите полуинтервал между событиями в секундах  рекомендуемое  -  120", 803, 120, 5175, 495),
         T("Text1", 2273, 720, 1095, 375), B("Command2", "Начать генерацию", 1156, 1320, 3375, 615),
         B("Command1", "Выход", 1156, 2280, 3375, 615)},
        {"Command1", "Command2", "Text1"}};
    // Nothing here takes the focus. With an empty focus list the walk along the focus chain is
    // skipped, and an empty chain is compared with an empty list. White is given twice because the
    // window's and the label's palettes are checked separately.
    windows << Window{"Form11",
                      [](ConsoleWindows& c) -> QWidget& { return c.form11(); },
                      QString(),
                      Bar::None,
                      5625,
                      990,
                      Qt::white,
                      {L("Label1", "Идет генерация мировых событий", 240, 240, 5055, 495, comic, 14.25, true,
                         QColor(255, 0, 0), kLeft, Qt::white)},
                      {}};
    windows << Window{"Form12",
                      [](ConsoleWindows& c) -> QWidget& { return c.form12(); },
                      QString(),
                      Bar::None,
                      5205,
                      2280,
                      Qt::white,
                      {L("Label1", "Генерация мировых событий завершена Конец игры!", 120, 120, 4935, 1215, comic, 12,
                         true, QColor(0, 0, 255), kLeft, Qt::white),
                       B("Command1", "OK", 1935, 1560, 1335, 495)},
                      {"Command1"}};
    return windows;
}

// Twips from pixels at 15 to the pixel; the designs' values are met within the rounding of one pixel.
void CompareTwips(int pixels, int twips, const char* what) {
    // Half a pixel is 7.5 twips, so a difference of at most 7 accepts only the nearest whole
    // pixel. For 263 twips, 18 px is 270 and passes by 7, while 17 px is 255 and fails by 8. On
    // failure QVERIFY2 returns from this helper only, so the caller goes on to its next check.
    QVERIFY2(qAbs(pixels * 15 - twips) <= 7,
             qPrintable(QStringLiteral("%1: %2 px for %3 twips").arg(what).arg(pixels).arg(twips)));
}

// Looks up a control by object name among all descendants, and for a line also by its top. Returns
// null when nothing matches, which matchesItsTable reports under the control's name.
QWidget* Find(QWidget& window, const Control& control) {
    const auto children = window.findChildren<QWidget*>(QLatin1String(control.name));
    for (QWidget* child : children) {
        // For every kind but lines the first child of that name is taken, whatever its class; the
        // caller's cast then checks the class.
        if (control.kind != Kind::Line)
            return child;
        // Team registration has two lines of one name; tell them apart by place.
        if (const auto* line = qobject_cast<FormKit::Line*>(child);
            line && line->Segment().y1() == FormKit::Px(control.top))
            return child;
    }
    return nullptr;
}

// The text as the live widget holds it. A list has no single text and gives a null string, and a
// picture's label gives an empty one; both equal the null text in their table entries, so the same
// comparison serves them.
QString TextOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->text();
    if (auto* box = qobject_cast<QLineEdit*>(widget))
        return box->text();
    return {};
}

} // namespace

class TestWindows : public QObject {
    Q_OBJECT
private slots:
    void matchesItsTable_data();
    void matchesItsTable();
    // Shares the rows, so that both tests run once for each window in the table.
    void textsFitInRealGlyphs_data() { matchesItsTable_data(); }
    void textsFitInRealGlyphs();
    void afterTheFirstFrame_data();
    void afterTheFirstFrame();
};

void TestWindows::matchesItsTable_data() {
    QTest::addColumn<int>("index");
    const auto windows = Windows();
    // Guards against a window dropped from the table, which would otherwise just go untested. The
    // number has to change with the table.
    QCOMPARE(windows.size(), 12);
    for (int i = 0; i < windows.size(); ++i)
        QTest::newRow(windows[i].name) << i;
}

void TestWindows::matchesItsTable() {
    QFETCH(int, index);
    // A copy, because the list is a temporary: a reference into it would dangle after this
    // statement.
    const Window design = Windows()[index];
    // Each row gets a new game and console, so no window carries state over from an earlier row.
    // The console is built on the game, so the game is declared first and destroyed last.
    TempGame game;
    TestConsole t(game);
    QWidget& window = design.open(*t.console);
    QCOMPARE(window.objectName(), QString::fromLatin1(design.name));
    Console::Show(window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The window itself.
    const Qt::WindowFlags flags = window.windowFlags();
    switch (design.bar) {
    case Bar::None:
        QVERIFY(flags & Qt::FramelessWindowHint);
        break;
    // The title has to stay while all three buttons go. The customise hint is what makes Qt take
    // the title bar's parts from the flags given instead of adding its defaults.
    case Bar::NoButtons:
        QVERIFY(!(flags & Qt::FramelessWindowHint));
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        break;
    case Bar::Standard:
        QVERIFY(!(flags & (Qt::FramelessWindowHint | Qt::CustomizeWindowHint)));
        break;
    }
    // isNull, not isEmpty: a null title means there is no caption to check, while an empty one
    // would be compared.
    if (!design.title.isNull())
        QCOMPARE(window.windowTitle(), design.title);
    CompareTwips(window.width(), design.width, "client width");
    CompareTwips(window.height(), design.height, "client height");
    // Equal minimum and maximum sizes mean that the user cannot resize the window, so the fixed
    // control places stay right.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    if (design.background.isValid()) {
        // The palette colour alone proves little: without autoFillBackground Qt does not paint it
        // for a plain child-style fill, so the flag is checked along with the colour.
        QVERIFY(window.autoFillBackground());
        QCOMPARE(window.palette().color(QPalette::Window), design.background);
    }

    // Its controls.
    for (const Control& control : design.controls) {
        QWidget* widget = Find(window, control);
        QVERIFY2(widget, control.name);
        // Names the window and the control in failure messages, such as Form3.Text1, because one
        // test row covers all of a window's controls.
        const QByteArray what = QByteArray(design.name) + "." + control.name;
        switch (control.kind) {
        case Kind::Label:
            QVERIFY2(qobject_cast<QLabel*>(widget), what);
            break;
        case Kind::Text:
        case Kind::Password: {
            auto* box = qobject_cast<QLineEdit*>(widget);
            QVERIFY2(box, what);
            QCOMPARE(box->echoMode(), control.kind == Kind::Password ? QLineEdit::Password : QLineEdit::Normal);
            QCOMPARE(box->text(), QString()); // empty when the window is created
            break;
        }
        case Kind::Button:
            QVERIFY2(qobject_cast<QPushButton*>(widget), what);
            break;
        case Kind::List:
            QVERIFY2(qobject_cast<QListWidget*>(widget), what);
            QCOMPARE(qobject_cast<QListWidget*>(widget)->count(), 0);
            break;
        case Kind::Picture: {
            auto* picture = qobject_cast<QLabel*>(widget);
            QVERIFY2(picture, what);
            // The picture itself must have the control's size: 1605 / 15 = 107 and 1515 / 15 =
            // 101. The label's own geometry is checked further down, like any other control's.
            QCOMPARE(picture->pixmap().size(), QSize(107, 101));
            break;
        }
        case Kind::Line: {
            auto* line = qobject_cast<FormKit::Line*>(widget);
            QVERIFY2(line, what);
            const QLine segment = line->Segment();
            // The table's width and height are x2 and y2 here, so they are checked against the
            // segment.
            CompareTwips(segment.x1(), control.left, what + " x1");
            CompareTwips(segment.y1(), control.top, what + " y1");
            CompareTwips(segment.x2(), control.width, what + " x2");
            CompareTwips(segment.y2(), control.height, what + " y2");
            QCOMPARE(line->Color(), control.color);
            // Leaves the loop body for this control, not just the switch: the checks below would
            // read the end points as a size and look for a font.
            continue;
        }
        }
        // Edit boxes have already been checked for being empty.
        if (control.kind != Kind::Text && control.kind != Kind::Password)
            QCOMPARE(TextOf(widget), control.text);
        const QRect g = widget->geometry();
        CompareTwips(g.x(), control.left, what + " left");
        CompareTwips(g.y(), control.top, what + " top");
        CompareTwips(g.width(), control.width, what + " width");
        CompareTwips(g.height(), control.height, what + " height");
        // Pictures and lists are checked for geometry but not for font, since their table entries
        // carry only the defaults.
        if (control.kind == Kind::Picture || control.kind == Kind::List)
            continue;
        const QFont font = widget->font();
        QCOMPARE(font.family(), control.family);
        // 96 / 72 pixels to the point turns the designs' sizes into whole pixels: 8.25 gives 11,
        // 9.75 gives 13, 14.25 gives 19 and 26.25 gives 35. A font set in points would have no
        // pixel size and report -1.
        QCOMPARE(font.pixelSize(),
                 qRound(control.points * 96 / 72)); // the point size at 96 dpi, in step with the twips
        QCOMPARE(font.bold(), control.bold);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Masked, because a label's alignment also carries vertical flags, which the table
            // does not state.
            QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, control.align);
            // textsFitInRealGlyphs measures labels with word wrap, which holds only if the labels
            // really wrap.
            QVERIFY(label->wordWrap());
            if (control.color.isValid())
                QCOMPARE(label->palette().color(QPalette::WindowText), control.color);
            if (control.background.isValid()) {
                // The colour can show in two ways: the label fills itself, or the window behind it
                // is filled.
                QVERIFY(label->autoFillBackground() || window.autoFillBackground());
                QCOMPARE(label->palette().color(QPalette::Window), control.background);
            }
        }
    }

    // The focus order, the first control having the focus on first show.
    QStringList chain;
    if (!design.focus.isEmpty()) {
        QWidget* first = window.findChild<QWidget*>(design.focus.first());
        QVERIFY(first);
        // A window's focus widget is the application's only while that window is active, so
        // activation has to come first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), first);
        QWidget* w = first;
        // The focus chain is a ring through all the window's widgets, labels included, so one trip
        // round it from the first control keeps just the visible ones that Tab can reach. An extra
        // tab stop missing from the table makes the lists differ. The limit of 40, twice the 20
        // stops of Form4, ends the walk if stops keep coming without a return to the start.
        do {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window) && w->window() == &window)
                chain << w->objectName();
            w = w->nextInFocusChain();
        } while (w != first && chain.size() < 40);
    }
    QCOMPARE(chain, design.focus);
}

void TestWindows::textsFitInRealGlyphs() {
    QFETCH(int, index);
    const Window design = Windows()[index];
    TempGame game;
    TestConsole t(game);
    QWidget& window = design.open(*t.console);
    Console::Show(window);
    for (const Control& control : design.controls) {
        if (control.kind != Kind::Label && control.kind != Kind::Button)
            continue;
        QWidget* widget = Find(window, control);
        // The live text is measured, not the table's, with the widget's own font.
        const QString text = TextOf(widget);
        const QFontMetrics metrics(widget->font());
        // Checked for each character, as a font without Cyrillic could still give plausible
        // widths. The message names the family from QFontInfo, the one actually matched, where
        // font().family() gives only the one asked for.
        for (const QChar ch : text)
            QVERIFY2(ch.isSpace() || metrics.inFont(ch),
                     qPrintable(QStringLiteral("%1.%2: no glyph for %3 in %4")
                                    .arg(QLatin1String(design.name), QLatin1String(control.name), QString(ch),
                                         QFontInfo(widget->font()).family())));
        const QString where =
            QStringLiteral("%1.%2 in %3")
                .arg(QLatin1String(design.name), QLatin1String(control.name), QFontInfo(widget->font()).family());
        if (control.kind == Kind::Button) {
            // One line, with room for the frame on both sides.
            QVERIFY2(metrics.horizontalAdvance(text) <= widget->width() - 8, qPrintable(where));
            QVERIFY2(metrics.height() <= widget->height() - 4, qPrintable(where));
        } else {
            // Labels wrap at word boundaries; no word may be wider than the label, and all lines must fit.
            for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                QVERIFY2(metrics.horizontalAdvance(word) <= widget->width(),
                         qPrintable(where + QStringLiteral(": ") + word));
            // The height of 10000 is only room to grow, so the result shows how tall the wrapped
            // text becomes at the label's width. The word check above is still needed: a word that
            // is too wide sticks out sideways without adding a line, and the height alone would
            // not show it.
            const QRect needed = metrics.boundingRect(QRect(0, 0, widget->width(), 10000), Qt::TextWordWrap, text);
            QVERIFY2(
                needed.height() <= widget->height(),
                qPrintable(where + QStringLiteral(": needs %1 px of %2").arg(needed.height()).arg(widget->height())));
        }
    }
}

void TestWindows::afterTheFirstFrame_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("shown") << QStringLiteral("shown");
    QTest::newRow("never shown: a second later") << QStringLiteral("hidden");
    QTest::newRow("gone before its frame") << QStringLiteral("gone");
}

// What waits for a window's first frame runs once, after that frame's paint, or a second later should no frame come;
// never once the window is gone.
void TestWindows::afterTheFirstFrame() {
    QFETCH(QString, window);
    auto* widget = new QWidget;
    widget->resize(200, 100);
    bool painted = false;
    // Notes the first paint event and returns false, so that the widget still gets it. It needs no
    // Q_OBJECT, because eventFilter is an ordinary virtual function.
    struct Painted : QObject {
        bool* seen;
        explicit Painted(bool* s) : seen(s) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                *seen = true;
            return false;
        }
    } watch(&painted);
    widget->installEventFilter(&watch);
    int runs = 0;
    bool paintedFirst = false;
    QElapsedTimer clock;
    // Started before the wait is set up, so the time measured can't come out shorter than the wait
    // itself.
    clock.start();
    qint64 ranAt = -1;
    // The callback writes to this function's locals by reference, so each branch below waits past
    // the full second before the function can end normally. It copies painted when it runs, since
    // a later look could not tell which came first.
    FirstFrame::Then(*widget, [&] {
        ++runs;
        paintedFirst = painted;
        ranAt = clock.elapsed();
    });
    if (window == QStringLiteral("shown")) {
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        QTRY_COMPARE(runs, 1);
        QVERIFY(paintedFirst);
        QVERIFY2(ranAt < 900, qPrintable(QString::number(ranAt))); // the frame, not the second's fallback
        widget->update();
        QTest::qWait(1200); // a second paint, and the second gone by
        QCOMPARE(runs, 1);
    } else if (window == QStringLiteral("hidden")) {
        // Half a second in, nothing may have run; the callback then has up to two more seconds,
        // and its own clock must read at least 1000 ms. The last wait shows that it does not
        // repeat.
        QTest::qWait(500);
        QCOMPARE(runs, 0);
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 2000);
        QVERIFY(ranAt >= 1000);
        QTest::qWait(300);
        QCOMPARE(runs, 1);
    } else {
        delete widget;
        // Makes the delete at the end do nothing for this row.
        widget = nullptr;
        // Longer than the one-second fallback, so a callback that outlived its window would be
        // counted.
        QTest::qWait(1300);
        QCOMPARE(runs, 0);
    }
    delete widget;
}

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
