// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MessageForm.h"

// Shown when the two new passwords differ; its only button ends the console.
class Form9 : public MessageForm {
    Q_OBJECT
public:
    explicit Form9(Console& console);
};
