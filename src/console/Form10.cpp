#include "Form10.h"

#include "Console.h"
#include "FormKit.h"

#include <QLabel>
#include <QPushButton>

using namespace FormKit;

Form10::Form10(Console& console) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), console_(console) {
    setObjectName(QStringLiteral("Form10"));
    setFont(DialogFont());
    SetClientSize(this, 3045, 1305);

    Label1 = Label(this, QStringLiteral("Label1"), QStringLiteral("Неверный пароль"), 135, 120, 2655, 375);
    Look(Label1, Font(QStringLiteral("MS Sans Serif"), 9.75), Qt::black, Qt::AlignHCenter | Qt::AlignTop);
    Command1 = Button(this, QStringLiteral("Command1"), QStringLiteral("виноват, исправлюсь!!!"), 360, 720, 2175, 495);

    SetFocusOrder({Command1});
    Connect(console_, Command1, this, &Form10::Command1_Click);
}

void Form10::Command1_Click() {
    console_.End(0);
}
