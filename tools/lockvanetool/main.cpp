// LockvaneTool: the CA lock demonstration over the Lockvane crypto server.
#include <QApplication>

#include "platform/com/ComRuntime.h"
#include "tools/common/QtTranslations.h"
#include "tools/lockvanetool/MainFrm.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("LockvaneTool"));
    tools::installQtTranslations(application);
    // The servers are created and called on this thread only.
    const platform::com::ComInitializer com(platform::com::COINIT_APARTMENTTHREADED);
    tools::TMainForm form;
    form.show();
    return application.exec();
}
