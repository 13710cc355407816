// BidvaneTool: tests the bid-document interfaces of two trading platforms.
#include <QApplication>

#include "platform/com/ComRuntime.h"
#include "tools/bidvanetool/MainFrm.h"
#include "tools/comloader/ComLoaderUnit.h"
#include "tools/common/QtTranslations.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("BidvaneTool"));
    tools::installQtTranslations(application);
    // The loader's share of the program comes first and goes last: its
    // libraries' loaders are freed before COM goes.
    tools::ComLoaderUnit loaders;
    // The servers are created and called on this thread only.
    const platform::com::ComInitializer com(platform::com::COINIT_APARTMENTTHREADED);
    const platform::com::OleInitializer ole;
    tools::bidvanetool::TMainForm form(loaders);
    form.show();
    return application.exec();
}
