// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a program started from a terminal needs before any window exists: the language of its messages and a
// plain print whose failure counts.
namespace Terminal {

// Russian where the messages' locale is Russian; elsewhere English, since such a terminal may not show Cyrillic.
bool RussianLocale();

// `text` on standard output; 0 when it got there, 1 when it did not (a closed pipe, a full disk).
int Print(const char* text);

// Whether standard output is a terminal (a person reads it), not a pipe or a file.
bool OutputIsTerminal();

} // namespace Terminal
