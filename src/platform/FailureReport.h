#pragma once

class PlatformError;
class QString;

namespace FailureReport {

// "number: text" in a message box; the caller then ends the console with a non-zero status.
void Show(const PlatformError& error);

// A refusal of bad input, with the text the administrator reads.
void Warn(const QString& text);

} // namespace FailureReport
