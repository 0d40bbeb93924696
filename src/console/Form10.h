// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MessageForm.h"

// Shown for a wrong login name or password; its only button ends the console.
class Form10 : public MessageForm {
    Q_OBJECT
public:
    explicit Form10(Console& console);
};
