// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class QWidget;

// What a window's first frame does not show waits for it: the start to the first window is what a user waits through.
namespace FirstFrame {

// Runs `then` once, right after `window`'s first frame is drawn and flushed, or after a second should no frame come
// (a window started minimised draws none). Does nothing should the window go first.
void Then(QWidget& window, std::function<void()> then);

// The program's emblem as every window's icon. Reading it loads the image plugins, which a first frame can do without.
void SetEmblemIcon();

} // namespace FirstFrame
