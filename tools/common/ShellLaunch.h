#pragma once

#include <QString>
#include <QStringList>

namespace tools {

// Starts a program as the shell's "open" does: detached, in the caller's
// current folder, not waited for. A Windows program name ("regsvr32.exe")
// stands for the program of that name without ".exe", looked for beside this
// program first, then on the PATH. Each argument reaches the program whole,
// spaces and all. False when the program could not be started.
bool runDetached(const QString& program, const QStringList& arguments);

// Where runDetached finds a program; empty when nowhere.
QString resolveProgram(const QString& program);

// Opens a file with the program the desktop associates with its kind, through
// the desktop's opener (xdg-open). False when the opener could not be started;
// what the opener then does is not waited for.
bool openWithAssociatedProgram(const QString& file);

}  // namespace tools
