// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the pieces fit: main() builds the Services (drives, hook starter, random source, event catalogue and
// the message and exit hooks) and one Console. The Console owns every window: it creates each on first
// show, keeps it afterwards, and is how one window shows or hides another. Every button handler runs
// inside Console::Guard, which turns a PlatformError into the failure report and the end of the console.

#include "platform/Drives.h"
#include "platform/PlatformError.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class EventCatalogue;
class HookStarter;
class QWidget;
class RandomSource;
class RunJournal;
class Form1;
class Form2;
class Form3;
class Form4;
class Form5;
class Form6;
class Form7;
class Form8;
class Form9;
class Form10;
class Form11;
class Form12;
class ContinueForm;

struct Services {
    Drives drives;
    HookStarter* hooks = nullptr;
    RandomSource* random = nullptr;
    const EventCatalogue* catalogue = nullptr;
    std::function<void(const QString&)> warn;         // a refusal of bad input, in Russian
    std::function<void(const PlatformError&)> report; // the failure report, before the console ends
    std::function<void(int status)> quit;             // ends the event loop with this exit status
    RunJournal* journal = nullptr;                    // none: nothing of a run outlives the console
};

// Thrown out of a wait when the console is ending, so that a handler in progress stops where it is.
struct ConsoleEnding {};

class Console {
public:
    explicit Console(Services services);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    const Services& services() const { return services_; }

    // The windows, created on first use and kept afterwards.
    Form1& form1();
    Form2& form2();
    Form3& form3();
    Form4& form4();
    Form5& form5(); // closing it through its title bar removes it: the next call makes a new one
    Form6& form6();
    Form7& form7();
    Form8& form8();
    Form9& form9();
    Form10& form10();
    Form11& form11();
    Form12& form12();
    // The question whether an interrupted game goes on.
    ContinueForm& continueForm();

    // The first window on screen.
    void Start();

    // Visible and in front; an already visible window only comes forward.
    static void Show(QWidget& window);
    static void Hide(QWidget& window);

    // Ends the console at once: nothing runs after it, a run in progress stops at its next wait.
    void End(int status);
    bool Ending() const { return ending_; }

    // Runs one handler; a failure is reported with its number and text and ends the console.
    void Guard(const std::function<void()>& handler);

private:
    void Fail(const PlatformError& error);

    Services services_;
    bool ending_ = false;
    std::unique_ptr<Form1> form1_;
    std::unique_ptr<Form2> form2_;
    std::unique_ptr<Form3> form3_;
    std::unique_ptr<Form4> form4_;
    QPointer<Form5> form5_;
    std::unique_ptr<Form6> form6_;
    std::unique_ptr<Form7> form7_;
    std::unique_ptr<Form8> form8_;
    std::unique_ptr<Form9> form9_;
    std::unique_ptr<Form10> form10_;
    std::unique_ptr<Form11> form11_;
    std::unique_ptr<Form12> form12_;
    std::unique_ptr<ContinueForm> continueForm_;
};

// Connects a button's click to a handler of its window, inside the console's guard.
template <class Button, class Window>
void Connect(Console& console, Button* button, Window* window, void (Window::*handler)()) {
    QObject::connect(button, &Button::clicked, window,
                     [&console, window, handler] { console.Guard([window, handler] { (window->*handler)(); }); });
}
