#include "Form9.h"

#include "Console.h"
#include "FormKit.h"

#include <QLabel>
#include <QPushButton>

using namespace FormKit;

Form9::Form9(Console& console) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), console_(console) {
    setObjectName(QStringLiteral("Form9"));
    setFont(DialogFont());
    SetClientSize(this, 4830, 1515);

    Label1 = Label(this, QStringLiteral("Label1"), QStringLiteral("Неверное подтверждение нового пароля!"), 248, 240,
                   4335, 375);
    Look(Label1, Font(QStringLiteral("MS Sans Serif"), 9.75), Qt::black);
    Command1 = Button(this, QStringLiteral("Command1"), QStringLiteral("виноват, исправлюсь!!!"), 1328, 840, 2175, 495);

    SetFocusOrder({Command1});
    Connect(console_, Command1, this, &Form9::Command1_Click);
}

void Form9::Command1_Click() {
    console_.End(0);
}
