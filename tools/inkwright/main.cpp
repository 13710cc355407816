// Inkwright: a test tool for the Quillan viewer's seals and handwritten
// signatures.
#include "tools/common/QtTranslations.h"
#include "tools/inkwright/InkwrightApplication.h"
#include "tools/inkwright/MainFrm.h"

int main(int argc, char** argv) {
    inkwright::InkwrightApplication application(argc, argv);
    application.setApplicationDisplayName(QStringLiteral("Inkwright"));
    tools::installQtTranslations(application);
    // The binding outlives the form, whose panels hold the viewer's widgets.
    inkwright::QuillanDLL quillan;
    inkwright::TMainForm MainForm(quillan);
    MainForm.show();
    return application.exec();
}
