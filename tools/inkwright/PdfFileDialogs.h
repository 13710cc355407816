#pragma once

#include <QString>
#include <functional>

class QFileDialog;

namespace inkwright {

// A file-open dialog for PDFs; the chosen file, or empty when cancelled.
QString ChoosePdfToOpen();
// A file-save dialog for PDFs, proposing "Test.pdf"; empty when cancelled.
QString ChoosePdfToSave();
// "Resource.pdf" beside the program.
QString ResourcePdfPath();

// The settings of the two dialogs, apart from running them.
void configureOpenDialog(QFileDialog& dialog);
void configureSaveDialog(QFileDialog& dialog);

// How the form asks for files; tests answer without a dialog.
struct PdfFileChoosers {
    std::function<QString()> toOpen = ChoosePdfToOpen;
    std::function<QString()> toSave = ChoosePdfToSave;
};

}  // namespace inkwright
