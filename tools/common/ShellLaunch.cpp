#include "tools/common/ShellLaunch.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "tools/common/MarlFileUtils.h"

namespace tools {

QString resolveProgram(const QString& program) {
    if (program.isEmpty()) return {};
    if (program.contains(u'/')) return QFileInfo(program).isExecutable() ? program : QString();
    QString name = program;
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) name.chop(4);
    if (const QString appDir = GetAppDir(); !appDir.isEmpty()) {
        const QFileInfo beside(appDir + name);
        if (beside.isFile() && beside.isExecutable()) return beside.filePath();
    }
    return QStandardPaths::findExecutable(name);
}

bool runDetached(const QString& program, const QStringList& arguments) {
    const QString resolved = resolveProgram(program);
    return !resolved.isEmpty() && QProcess::startDetached(resolved, arguments);
}

bool openWithAssociatedProgram(const QString& file) {
    // xdg-open asks the desktop which program opens the file; unlike Qt's
    // desktop services it works on every Qt platform, offscreen included.
    return !file.isEmpty() && runDetached(QStringLiteral("xdg-open"), {file});
}

}  // namespace tools
