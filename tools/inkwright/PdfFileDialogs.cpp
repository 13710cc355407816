/*
 * Runs modal Qt file dialogs for choosing a PDF to open or a place to save one, and builds the
 * path of the bundled Resource.pdf. The configure functions only set options, so a test can
 * inspect a dialog without running it. The Choose functions configure a dialog, run it and read
 * its result.
 */
#include "tools/inkwright/PdfFileDialogs.h"

#include <QFileDialog>

#include "tools/common/MarlFileUtils.h"

namespace inkwright {

namespace {

QString chosenFile(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    // A cancelled dialog and an accepted dialog with no selection both give an empty string.
    return files.isEmpty() ? QString() : files.first();
}

}  // namespace

void configureOpenDialog(QFileDialog& dialog) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Pdf文件(*.PDF)"));
}

void configureSaveDialog(QFileDialog& dialog) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Pdf文件(*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(QStringLiteral("Test.pdf"));
    // Only the overwrite question: Qt asks it unless told not to.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
}

QString ChoosePdfToOpen() {
    QFileDialog dialog;  // no owner
    configureOpenDialog(dialog);
    return chosenFile(dialog);
}

QString ChoosePdfToSave() {
    QFileDialog dialog;
    configureSaveDialog(dialog);
    return chosenFile(dialog);
}

QString ResourcePdfPath() {
    return tools::GetAppDir() + QStringLiteral("Resource.pdf");
}

}  // namespace inkwright
