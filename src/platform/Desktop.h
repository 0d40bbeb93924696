// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a windowed program needs before and right after its application object exists: a graphical session to
// show its windows on, and Qt's own texts (dialogs, buttons, context menus) in Russian.
namespace Desktop {

// The exit status of a windowed program started where no window can be shown.
inline constexpr int kNoSessionStatus = 2;

// Called first of all, before any application object: Qt's own notes on the terminal (the runtime folder it makes
// for itself when XDG_RUNTIME_DIR is unset, what a platform plugin cannot do) are English and tell a teacher
// nothing to do, so they are left unsaid; every other warning, and every error, is printed as Qt prints it.
void QuietQtNotes();

// Called before the application object: false, after printing a Russian message to standard error, when no
// graphical session is there to show windows on. It also turns Qt's own failure to reach the display (a session
// named but gone) into the same message and exit status, instead of an abort.
bool SessionAvailable(const char* program);

// Loads Qt's own Russian translation (qtbase_ru.qm) into the running application; false when it is missing.
bool LoadQtTranslation();

} // namespace Desktop
