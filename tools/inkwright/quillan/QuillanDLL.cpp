#include "tools/inkwright/quillan/QuillanDLL.h"

#include <QFileInfo>

#include "tools/common/MarlFileUtils.h"

namespace inkwright {

namespace {

QString libraryFileOf(const char* moduleName) {
    return QString::fromStdString(platform::moduleFileName(moduleName));
}

}  // namespace

QuillanFolders QuillanFolders::ofThisProgram() {
    return {tools::GetAppDir(), tools::GetSystemDir()};
}

QString quillanLibraryCandidate(const QuillanFolders& folders) {
    const QString quillan = libraryFileOf("Quillan.dll");
    QString candidate = folders.appDir + quillan;
    if (QFileInfo::exists(candidate)) return candidate;
    candidate = folders.systemDir + QLatin1Char('/') + quillan;
    if (QFileInfo::exists(candidate)) return candidate;
    return folders.appDir + libraryFileOf("leafview.dll");
}

QuillanDLL::QuillanDLL(QuillanFolders folders) : folders_(std::move(folders)) {}

QuillanDLL::~QuillanDLL() {
    QuillanExtension.reset();
    QuillanViewer.reset();
}

bool QuillanDLL::LoadQuillanViewer() {
    const QString candidate = quillanLibraryCandidate(folders_);
    if (QuillanLibrary) return false;
    QuillanLibrary = platform::DynamicLibrary::loadFile(candidate.toStdString());
    if (!QuillanLibrary) return false;

    const auto loadExtension =
        QuillanLibrary->function<LoadMCOMExtensionFunction>(kLoadMCOMExtensionName);
    if (loadExtension != nullptr) loadExtension(QuillanExtension.put());
    QuillanViewer.reset();
    QuillanViewer = QuillanExtension.as<IQuillanViewer>();
    return static_cast<bool>(QuillanViewer);
}

QString QuillanDLL::loadedFile() const {
    return QuillanLibrary ? QString::fromStdString(QuillanLibrary->path()) : QString();
}

}  // namespace inkwright
