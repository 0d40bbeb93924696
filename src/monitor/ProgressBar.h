// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QProgressBar;
class QWidget;

namespace Monitor {

// The game's progress bar of the monitor's windows, from 0 to 1000. It moves every second while a game is played,
// so it is drawn with plain fills in the style's colours: the style's own rounded, shaded bar costs ten times as
// much to draw at a projector's width.
QProgressBar* ProgressBar(QWidget* parent);

} // namespace Monitor
