/*
 * Turns the platform's executable path and system folder into Qt strings and adjusts the trailing
 * separator: one is added for the application folder and removed for the system folder.
 */
#include "tools/common/MarlFileUtils.h"

#include <QFile>

#include "platform/folders/SystemFolders.h"

namespace tools {
namespace {

QString fromNative(const std::filesystem::path& path) {
    // The native path bytes are decoded with Qt's local 8-bit file-name encoding.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace

QString GetAppDir() {
    const std::filesystem::path executable = platform::executableFile();
    if (executable.empty()) return {};
    QString folder = fromNative(executable.parent_path());
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

QString GetSystemDir() {
    QString folder = fromNative(platform::systemFolder());
    // Stops at one character, so a root of "/" survives.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

}  // namespace tools
