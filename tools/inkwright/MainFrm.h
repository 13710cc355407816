#pragma once

#include <QAction>
#include <QList>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>

#include "tools/common/MarlUiUtils.h"
#include "tools/inkwright/PdfFileDialogs.h"
#include "tools/inkwright/quillan/QuillanDLL.h"

namespace inkwright {

// Inkwright's only window: lends its panels to the Quillan viewer and drives
// seals and handwritten signatures through the toolbar. The form keeps no
// document state; everything about the document lives in the viewer.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // quillan must outlive the form: the viewer's widgets live in its panels.
    explicit TMainForm(QuillanDLL& quillan, PdfFileChoosers choosers = {},
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    // Components, named as the tool's users know them.
    QToolBar* tbxtlbrOperate = nullptr;
    QWidget* pnlClient = nullptr;
    QWidget* pnlPdf = nullptr;
    QTimer* tmOpenPdf = nullptr;
    QList<QIcon> imlMain;
    QAction* acOpen = nullptr;
    QAction* acSign = nullptr;
    QAction* acSave = nullptr;
    QAction* acHandSignPos = nullptr;
    QAction* acHandSignSingle = nullptr;
    QAction* acHanSignAll = nullptr;
    QAction* acLocalImageSignSingle = nullptr;
    QAction* acLocalImageSignAll = nullptr;
    QAction* acLocalImageSignAtPos = nullptr;

    void FormCreate();
    void FormShow();
    void FormClose();
    void pnlClientResize();
    void tmOpenPdfTimer();
    void acOpenExecute();
    void acSignExecute();
    void acSaveExecute();
    void acHandSignPosExecute();
    void acHandSignSingleExecute();
    void acHanSignAllExecute();
    void acLocalImageSignSingleExecute();
    void acLocalImageSignAllExecute();
    void acLocalImageSignAtPosExecute();

    void InitViewer();
    void CloseViewer();
    bool OpenPdf(const QString& path);
    void SavePdf(const QString& path);

    tools::MarlUiUtils& ui() { return ui_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildComponents();
    QAction* addAction(const char* name, const QString& caption, int image,
                       void (TMainForm::*handler)());
    void addToolbarItem(QAction* action, const char* itemName, const char* separatorName);
    // Shows the text of an error of the general error class; others pass on.
    template <typename Handler>
    void showingErrors(Handler&& handler);
    void addTrustedRoots();
    WId clientWindow() const;

    QuillanDLL& quillan_;
    PdfFileChoosers choosers_;
    tools::MarlUiUtils ui_{tools::MarlUiUtils::TaskDialogLineBreaks::Remove};
};

}  // namespace inkwright
