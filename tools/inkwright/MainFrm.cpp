/*
 * Builds the main window by hand, then drives a viewer loaded through QuillanDLL. The constructor
 * creates the toolbar actions and two panels, and it loads the viewer into the thin strip panel.
 * The first show the program requests starts a timer, which opens the bundled Resource.pdf in the
 * client panel. Each toolbar action asks the viewer to seal, sign or save that document. Every
 * action and the timer run inside tools::reportErrorsOf, and several handlers also catch
 * std::exception themselves to show it in an information dialog. Viewer calls address a panel by
 * its native window handle from winId().
 */
#include "tools/inkwright/MainFrm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "tools/common/ApplicationErrors.h"
#include "tools/common/DialogCodes.h"
#include "tools/inkwright/SignGrid.h"
#include "tools/inkwright/ToolbarPictures.h"

namespace inkwright {

namespace {

// These trust anchors are registered with the viewer before each open and before each electronic
// seal.
const char16_t* const kTrustedRoots[] = {u"Public Trust Root CA",
                                         u"Public Trust CA-2",
                                         u"Public Trust CA-1",
                                         u"BJCA",
                                         u"RootCA",
                                         u"RSARootCA"};

// The VCL timer's default interval.
constexpr int kOpenPdfDelayMs = 1000;
// Lets the viewer finish writing before the question comes up.
constexpr unsigned long kAfterSavePauseMs = 100;

}  // namespace

TMainForm::TMainForm(QuillanDLL& quillan, PdfFileChoosers choosers, QWidget* parent)
    : QMainWindow(parent), quillan_(quillan), choosers_(std::move(choosers)) {
    // The widgets must exist before FormCreate, because the viewer setup takes the strip panel's
    // window handle.
    buildComponents();
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::buildComponents() {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("手写板签名测试工具"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // These icons are indexed by the picture constants that addAction receives as image.
    imlMain = drawToolbarPictures();

    tbxtlbrOperate = new QToolBar(QStringLiteral("tbxtlbrTop"), this);
    tbxtlbrOperate->setObjectName(QStringLiteral("tbxtlbrOperate"));
    tbxtlbrOperate->setMovable(false);
    tbxtlbrOperate->setFloatable(false);
    tbxtlbrOperate->setIconSize(QSize(16, 16));
    tbxtlbrOperate->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, tbxtlbrOperate);

    // Creation order does not set the toolbar order; the addToolbarItem calls below do.
    acOpen =
        addAction("acOpen", QStringLiteral("打开文件"), picture::kOpen, &TMainForm::acOpenExecute);
    acSign = addAction("acSign", QStringLiteral("电子签章"), picture::kElectronicSeal,
                       &TMainForm::acSignExecute);
    acSave = addAction("acSave", QStringLiteral("保存并打开PDF"), picture::kSave,
                       &TMainForm::acSaveExecute);
    acHandSignPos = addAction("acHandSignPos", QStringLiteral("固定位置手写签名"),
                              picture::kSigning, &TMainForm::acHandSignPosExecute);
    acHandSignSingle = addAction("acHandSignSingle", QStringLiteral("单页手写签名"),
                                 picture::kSigning, &TMainForm::acHandSignSingleExecute);
    acHanSignAll = addAction("acHanSignAll", QStringLiteral("多页手写签名"), picture::kSigning,
                             &TMainForm::acHanSignAllExecute);
    acLocalImageSignSingle =
        addAction("acLocalImageSignSingle", QStringLiteral("指定图片单页签章"), picture::kSigning,
                  &TMainForm::acLocalImageSignSingleExecute);
    acLocalImageSignAll = addAction("acLocalImageSignAll", QStringLiteral("指定图片多页签章"),
                                    picture::kSigning, &TMainForm::acLocalImageSignAllExecute);
    acLocalImageSignAtPos =
        addAction("acLocalImageSignAtPos", QStringLiteral("指定图片固定位置签章"),
                  picture::kSigning, &TMainForm::acLocalImageSignAtPosExecute);

    addToolbarItem(acOpen, "tbxtmOperateOpen", "TBXSeparatorItem1");
    addToolbarItem(acSign, "tbxtmOperateNew", "TBXSeparatorItem3");
    addToolbarItem(acHandSignSingle, "TBXItem2", "TBXSeparatorItem4");
    addToolbarItem(acHanSignAll, "TBXItem4", "TBXSeparatorItem5");
    addToolbarItem(acHandSignPos, "TBXItem3", "TBXSeparatorItem2");
    addToolbarItem(acSave, "TBXItem1", "TBXSeparatorItem6");
    addToolbarItem(acLocalImageSignSingle, "TBXItem5", "TBXSeparatorItem7");
    addToolbarItem(acLocalImageSignAll, "TBXItem6", "TBXSeparatorItem8");
    // The last item gets no trailing separator.
    addToolbarItem(acLocalImageSignAtPos, "TBXItem7", nullptr);

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlClient = new QWidget(body);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    // The form watches the client panel's resizes so that the viewer can be resized with it.
    pnlClient->installEventFilter(this);
    pnlPdf = new QWidget(body);
    pnlPdf->setObjectName(QStringLiteral("pnlPdf"));
    // This is a one-pixel strip in the highlight colour, and InitViewer hands its window to the
    // viewer.
    pnlPdf->setFixedHeight(1);
    pnlPdf->setAutoFillBackground(true);
    QPalette stripColour = pnlPdf->palette();
    stripColour.setColor(QPalette::Window, palette().color(QPalette::Highlight));
    pnlPdf->setPalette(stripColour);
    layout->addWidget(pnlClient, 1);
    layout->addWidget(pnlPdf);
    setCentralWidget(body);

    tmOpenPdf = new QTimer(this);
    tmOpenPdf->setObjectName(QStringLiteral("tmOpenPdf"));
    tmOpenPdf->setInterval(kOpenPdfDelayMs);
    // The timer fires outside any action, so it gets its own error reporting.
    connect(tmOpenPdf, &QTimer::timeout, this,
            [this] { tools::reportErrorsOf(ui_.dialogs(), [this] { tmOpenPdfTimer(); }); });

    resize(644, 440 + tbxtlbrOperate->sizeHint().height());
    // The restored size is the given client area plus the toolbar's height, and the window then
    // opens maximised.
    setWindowState(Qt::WindowMaximized);
}

QAction* TMainForm::addAction(const char* name, const QString& caption, int image,
                              void (TMainForm::*handler)()) {
    auto* action = new QAction(imlMain.value(image), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    // handler is a member pointer captured by value, so one lambda serves all nine actions, each
    // run inside reportErrorsOf.
    connect(action, &QAction::triggered, this, [this, handler] {
        tools::reportErrorsOf(ui_.dialogs(), [this, handler] { (this->*handler)(); });
    });
    return action;
}

void TMainForm::addToolbarItem(QAction* action, const char* itemName, const char* separatorName) {
    tbxtlbrOperate->addAction(action);
    // The toolbar creates a button for the action, so the button can be named only after addAction
    // has made it.
    tbxtlbrOperate->widgetForAction(action)->setObjectName(QString::fromLatin1(itemName));
    if (separatorName != nullptr) {
        tbxtlbrOperate->addSeparator()->setObjectName(QString::fromLatin1(separatorName));
    }
}

template <typename Handler>
void TMainForm::showingErrors(Handler&& handler) {
    // A caught error becomes an information dialog, and the handler's remaining steps are skipped.
    try {
        handler();
    } catch (const std::exception& error) {
        ui_.InfoDlg(QString::fromUtf8(error.what()));
    }
}

WId TMainForm::clientWindow() const {
    // winId() turns the panel into a native window when it is not one yet, so the viewer gets a
    // real handle.
    return pnlClient->winId();
}

void TMainForm::addTrustedRoots() {
    IQuillanViewer* viewer = quillan_.viewer();
    // The list is rebuilt from empty on every call.
    viewer->ClearTrustedRoots();
    for (const char16_t* root : kTrustedRoots)
        viewer->AddTrustedRoot(root);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Shows raised by the window system, such as restoring from minimised, are skipped, so only
    // shows the program requests start the timer.
    if (!event->spontaneous()) FormShow();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    tools::reportErrorsOf(ui_.dialogs(), [this] { FormClose(); });
    QMainWindow::closeEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // The event is not consumed here; the base filter's answer decides whether it goes on.
    if (watched == pnlClient && event->type() == QEvent::Resize) pnlClientResize();
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FormCreate() {
    InitViewer();
}

void TMainForm::FormShow() {
    tmOpenPdf->start();
}

void TMainForm::FormClose() {
    CloseViewer();
}

void TMainForm::InitViewer() {
    // A viewer that is already bound is left as it is, with no second load or setup.
    if (quillan_.isBound()) return;
    quillan_.LoadQuillanViewer();
    IQuillanViewer* viewer = quillan_.viewer();
    // Without a viewer, each handler that uses one checks for null and does nothing.
    if (viewer == nullptr) return;
    const WId strip = pnlPdf->winId();
    viewer->SetViewOptionA(strip, 0);
    viewer->SetViewOptionB(strip, 1);
    viewer->SetViewOptionC(strip, 0);
    viewer->SetViewOptionG(strip, 4);
    viewer->SetViewOptionH(strip, 4);
    viewer->SetViewOptionJ(strip, 0);
    viewer->SetViewOptionK(strip, 0);
    viewer->SetViewOptionD(strip, 0);
    viewer->SetViewOptionI(strip, 0);
    viewer->SetViewOptionP(strip, 0);
    viewer->SetViewOptionF(strip, 0);
    viewer->InitView(strip, u"", 0);
}

void TMainForm::CloseViewer() {
    if (IQuillanViewer* viewer = quillan_.viewer()) viewer->CloseDocument(clientWindow());
}

bool TMainForm::OpenPdf(const QString& path) {
    // Whatever the client panel shows is closed before the trust roots are reset and the new
    // document is opened.
    CloseViewer();
    IQuillanViewer* viewer = quillan_.viewer();
    if (viewer == nullptr) return false;
    addTrustedRoots();
    const WId client = clientWindow();
    viewer->CloseDocument(client);
    // The UTF-16 pointer stays valid only while path lives, which covers this call.
    viewer->OpenDocument(client, reinterpret_cast<const char16_t*>(path.utf16()), 0);
    viewer->SetViewOptionG(client, 4);
    viewer->SetViewOptionH(client, 4);
    viewer->SetViewOptionJ(client, 0);
    viewer->SetViewOptionK(client, 0);
    viewer->SetViewOptionB(client, 1);
    viewer->SetViewOptionF(client, 1);
    viewer->SetGlobalOption(1);
    viewer->SetViewOptionE(client, 1);
    viewer->SetViewOptionO(client, 1);
    viewer->SetViewOptionL(client, 1);
    viewer->SetViewOptionM(client, 1);
    viewer->SetViewOptionN(client, 1);
    viewer->SetViewOptionI(client, 1);
    viewer->SetViewOptionP(client, 1);
    // true means a viewer was present; whether the document actually opened is not checked.
    return true;
}

void TMainForm::tmOpenPdfTimer() {
    // Stopping first makes the timer fire once per start, so the resource file opens once after
    // each requested show.
    tmOpenPdf->stop();
    OpenPdf(ResourcePdfPath());
}

void TMainForm::pnlClientResize() {
    // Every exception is swallowed here, so a failed resize never reaches the event filter's
    // caller.
    try {
        repaint();
        if (IQuillanViewer* viewer = quillan_.viewer()) viewer->ResizeView(clientWindow());
    } catch (...) {
        // A viewer that cannot follow the panel keeps its old size.
    }
}

void TMainForm::acOpenExecute() {
    const QString name = choosers_.toOpen();
    // An empty name means the dialog was cancelled, and a name that no longer exists is ignored
    // without a message.
    if (!name.isEmpty() && QFileInfo::exists(name)) OpenPdf(name);
}

void TMainForm::acSignExecute() {
    IQuillanViewer* viewer = quillan_.viewer();
    if (viewer == nullptr) return;
    // Errors from the seal steps are shown in an information dialog instead of reaching the
    // action's reporter.
    showingErrors([&] {
        viewer->SetSignKind(sign_kind::kElectronicSeal);
        addTrustedRoots();
        viewer->StartSeal(clientWindow(), 0);
    });
}

// These four handlers have no showingErrors, so their errors go to the action's reportErrorsOf.
void TMainForm::acHandSignSingleExecute() {
    if (IQuillanViewer* viewer = quillan_.viewer()) {
        viewer->SetSignKind(sign_kind::kHandSign);
        // The value 0 here and 1 in acHanSignAllExecute are what separate the single-page action
        // from the multi-page one.
        viewer->HandSign(clientWindow(), 0);
    }
}

void TMainForm::acHanSignAllExecute() {
    if (IQuillanViewer* viewer = quillan_.viewer()) {
        viewer->SetSignKind(sign_kind::kHandSign);
        viewer->HandSign(clientWindow(), 1);
    }
}

void TMainForm::acLocalImageSignSingleExecute() {
    if (IQuillanViewer* viewer = quillan_.viewer()) {
        viewer->SetSignKind(sign_kind::kImageSign);
        viewer->ImageSign(clientWindow(), 0);
    }
}

void TMainForm::acLocalImageSignAllExecute() {
    if (IQuillanViewer* viewer = quillan_.viewer()) {
        viewer->SetSignKind(sign_kind::kImageSign);
        viewer->ImageSign(clientWindow(), 1);
    }
}

void TMainForm::acHandSignPosExecute() {
    IQuillanViewer* viewer = quillan_.viewer();
    if (viewer == nullptr) return;
    showingErrors([&] {
        const WId client = clientWindow();
        double width = 0;
        double height = 0;
        // The page height, once rounded, sets where the first grid row sits.
        viewer->GetPageSize(client, 2, &width, &height);
        std::int32_t count = 0;
        viewer->GetSignCount(client, &count, 0);
        viewer->SetSignKind(sign_kind::kHandSignAt);
        // Example: count 9 and a height of 841.9 give x 210 and y 842 - 50 - 50 = 742. A
        // non-finite height throws std::range_error, which showingErrors reports.
        const SignPosition at = handSignGridPosition(height, count);
        viewer->HandSignAt(client, at.x, at.y, 1);
    });
}

void TMainForm::acLocalImageSignAtPosExecute() {
    IQuillanViewer* viewer = quillan_.viewer();
    if (viewer == nullptr) return;
    showingErrors([&] {
        const WId client = clientWindow();
        std::int32_t count = 0;
        viewer->GetSignCount(client, &count, 0);
        viewer->SetSignKind(sign_kind::kImageSign);
        // Example: count 23 gives x 200 and y 80.
        const SignPosition at = imageSignGridPosition(count);
        viewer->ImageSignAt(client, at.x, at.y, 0);
    });
}

void TMainForm::acSaveExecute() {
    const QString name = choosers_.toSave();
    if (!name.isEmpty()) SavePdf(name);
}

void TMainForm::SavePdf(const QString& path) {
    IQuillanViewer* viewer = quillan_.viewer();
    if (viewer == nullptr) return;
    try {
        const std::int32_t result =
            viewer->SaveDocument(clientWindow(), reinterpret_cast<const char16_t*>(path.utf16()));
        QThread::msleep(kAfterSavePauseMs);
        QCoreApplication::processEvents();
        // Zero from SaveDocument means success, and any other value is reported as a failed save.
        if (result == 0) {
            if (ui_.ConfirmDlg(QStringLiteral("保存成功，是否打开文件？"), false, 1) ==
                tools::dialog_result::kYes) {
                // This opens the saved PDF in the system's default application for that file type.
                QDesktopServices::openUrl(QUrl::fromLocalFile(path));
            }
        } else {
            ui_.InfoDlg(QStringLiteral("保存文件失败！"));
        }
    } catch (const std::exception& error) {
        // Standard exceptions from the save or the dialogs are shown with a prefix, and other
        // exceptions pass on.
        ui_.InfoDlg(QStringLiteral("保存签章文件错误：") + QString::fromUtf8(error.what()));
    }
}

}  // namespace inkwright
