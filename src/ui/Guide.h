// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QAction;
class QWidget;

// The teacher's guide, the HTML the package installs (made from docs/*.md at build time), opened in the desktop's
// browser from the windows' «Справка» and F1.
namespace Guide {

inline constexpr char kPage[] = "guide.ru.html";

// The guide beside the installed program (PREFIX/share/doc/torvalen-console/, whatever the prefix), or the build's own
// copy for a program run from the build tree; empty when neither is there.
QString Find();

// Opens the guide in the desktop's browser; false, with a Russian message over `window`, when it is missing or cannot
// be opened.
bool Open(QWidget* window);

// F1 anywhere in `window` opens the guide; the action is the window's, for a button or a menu to share.
QAction* AddHelp(QWidget* window);

} // namespace Guide
