#include "tools/inkwright/quillan/QuillanDLL.h"

#include <dlfcn.h>

#include <QFileInfo>

#include "tools/common/MarlFileUtils.h"

namespace inkwright {

namespace {

QString libraryFileOf(const char* moduleName) {
    return QString::fromStdString(platform::moduleFileName(moduleName));
}

// The viewer's code stays until the process exits: widgets and objects it
// made may still be referred to after the binding has gone.
void keepLoadedForGood(const std::string& file) {
    if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(handle);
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
    keepLoadedForGood(QuillanLibrary->path());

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
