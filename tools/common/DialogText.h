#pragma once

#include <QString>

namespace tools {

// Room for text in a task dialog: 1024 UTF-16 units, as in the fixed buffers
// the task dialog's texts are converted into.
inline constexpr qsizetype kTaskDialogTextUnits = 1024;

// The text cut to at most kTaskDialogTextUnits units; a character made of a
// surrogate pair is kept whole or dropped whole.
QString boundedTaskDialogText(const QString& text);

// Every line feed, then every carriage return, deleted: the lines run together.
QString withoutLineBreaks(const QString& text);

// Carriage return plus line feed, and a lone carriage return, become one line
// feed, so that a break shows as one break.
QString withUnixLineBreaks(const QString& text);

}  // namespace tools
