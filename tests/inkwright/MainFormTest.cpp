/*
 * Drives the Inkwright main form against a recording viewer library and checks its look and the
 * exact viewer calls each action makes. RecordingViewerFixture builds the form bound to that
 * library and returns the journal of calls with the panels' window ids replaced by pnlClient and
 * pnlPdf; most tests discard the start-up calls with takeCalls before triggering an action.
 * ModalDialogDriver answers message boxes ahead of time and records what each showed, and
 * UrlRecorder captures the URLs the form asks to open. startUpCalls and openCalls give the
 * sequences expected at construction and when a document is opened.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "tests/inkwright/Eventually.h"
#include "tests/inkwright/RecordingViewerFixture.h"
#include "tests/inkwright/UrlRecorder.h"
#include "tests/tools/support/ModalDialogDriver.h"
#include "tools/common/ApplicationErrors.h"
#include "tools/common/MarlFileUtils.h"

namespace inkwright::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using tools::testing::ModalDialogDriver;
using Calls = std::vector<std::string>;

// The calls the form makes on its pnlPdf strip while it is being constructed, ending with InitView
// on an empty path; they are already in the journal before the form is shown.
Calls startUpCalls() {
    return {"SetViewOptionA pnlPdf 0", "SetViewOptionB pnlPdf 1", "SetViewOptionC pnlPdf 0",
            "SetViewOptionG pnlPdf 4", "SetViewOptionH pnlPdf 4", "SetViewOptionJ pnlPdf 0",
            "SetViewOptionK pnlPdf 0", "SetViewOptionD pnlPdf 0", "SetViewOptionI pnlPdf 0",
            "SetViewOptionP pnlPdf 0", "SetViewOptionF pnlPdf 0", "InitView pnlPdf \"\" 0"};
}

// Expected calls for opening path: close, reset the trusted roots, close again, open, then set the
// view options; the whole vector is compared, so the order matters.
Calls openCalls(const QString& path) {
    Calls calls{"CloseDocument pnlClient"};
    for (const auto& root : trustedRootCalls())
        calls.push_back(root);
    calls.push_back("CloseDocument pnlClient");
    // calls() splits entries at spaces and rejoins them with single spaces, so a path with one
    // space between words, such as 合同 one.pdf, comes back unchanged inside the quotes.
    calls.push_back("OpenDocument pnlClient \"" + path.toStdString() + "\" 0");
    for (const char* rest :
         {"SetViewOptionG pnlClient 4", "SetViewOptionH pnlClient 4", "SetViewOptionJ pnlClient 0",
          "SetViewOptionK pnlClient 0", "SetViewOptionB pnlClient 1", "SetViewOptionF pnlClient 1",
          "SetGlobalOption 1", "SetViewOptionE pnlClient 1", "SetViewOptionO pnlClient 1",
          "SetViewOptionL pnlClient 1", "SetViewOptionM pnlClient 1", "SetViewOptionN pnlClient 1",
          "SetViewOptionI pnlClient 1", "SetViewOptionP pnlClient 1"}) {
        calls.push_back(rest);
    }
    return calls;
}

TEST(MainForm, LooksAsItsUsersKnowIt) {
    RecordingViewerFixture fixture;
    TMainForm& form = fixture.form();
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("手写板签名测试工具"));
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    // pnlPdf is held one pixel high so that pnlClient, where documents open, takes the room.
    EXPECT_EQ(form.pnlPdf->height(), 1);
    EXPECT_GT(form.pnlClient->height(), 100);
    EXPECT_FALSE(form.tbxtlbrOperate->isMovable());
    EXPECT_FALSE(form.tbxtlbrOperate->isFloatable());

    ASSERT_EQ(form.imlMain.size(), 4);
    for (const QIcon& picture : form.imlMain) {
        EXPECT_EQ(picture.pixmap(16, 16).size(), QSize(16, 16));
        // allGray is true for a blank or monochrome picture, so each of the four must have real
        // colour.
        EXPECT_FALSE(picture.pixmap(16, 16).toImage().allGray());
    }

    std::vector<std::pair<QString, QString>> items;  // object name, caption
    for (QAction* action : form.tbxtlbrOperate->actions()) {
        // Separators have no button, so they are recorded by object name with an empty caption to
        // keep their place in the expected sequence.
        if (action->isSeparator()) {
            items.emplace_back(action->objectName(), QString());
            continue;
        }
        // widgetForAction gives the button the toolbar made for the action; ASSERT stops the test
        // before a null is dereferenced.
        auto* button = qobject_cast<QToolButton*>(form.tbxtlbrOperate->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_TRUE(action->isEnabled());
        items.emplace_back(button->objectName(), action->text());
    }
    const std::vector<std::pair<QString, QString>> expected{
        {"tbxtmOperateOpen", "打开文件"},    {"TBXSeparatorItem1", ""},
        {"tbxtmOperateNew", "电子签章"},     {"TBXSeparatorItem3", ""},
        {"TBXItem2", "单页手写签名"},        {"TBXSeparatorItem4", ""},
        {"TBXItem4", "多页手写签名"},        {"TBXSeparatorItem5", ""},
        {"TBXItem3", "固定位置手写签名"},    {"TBXSeparatorItem2", ""},
        {"TBXItem1", "保存并打开PDF"},       {"TBXSeparatorItem6", ""},
        {"TBXItem5", "指定图片单页签章"},    {"TBXSeparatorItem7", ""},
        {"TBXItem6", "指定图片多页签章"},    {"TBXSeparatorItem8", ""},
        {"TBXItem7", "指定图片固定位置签章"}};
    EXPECT_EQ(items, expected);

    // Each action shows its own picture.
    const std::pair<QAction*, int> pictures[] = {{form.acOpen, 3},
                                                 {form.acSign, 0},
                                                 {form.acSave, 1},
                                                 {form.acHandSignPos, 2},
                                                 {form.acHandSignSingle, 2},
                                                 {form.acHanSignAll, 2},
                                                 {form.acLocalImageSignSingle, 2},
                                                 {form.acLocalImageSignAll, 2},
                                                 {form.acLocalImageSignAtPos, 2}};
    // QIcon has no equality, so the rendered 16x16 images are compared; the streamed object name
    // tells which action differs.
    for (const auto& [action, index] : pictures) {
        EXPECT_EQ(action->icon().pixmap(16, 16).toImage(),
                  form.imlMain[index].pixmap(16, 16).toImage())
            << action->objectName().toStdString();
    }
}

// Construction alone must produce exactly the strip calls; showing the form starts tmOpenPdf,
// which must fire once and open Resource.pdf from the application folder.
TEST(MainForm, ConfiguresTheStripAtCreationAndOpensTheStartDocumentOnceAfterShowing) {
    RecordingViewerFixture fixture;
    ASSERT_TRUE(fixture.bound());
    EXPECT_EQ(fixture.takeCalls(), startUpCalls());

    TMainForm& form = fixture.form();
    // The shorter interval keeps the test quick; the timer must still be idle until show.
    form.tmOpenPdf->setInterval(10);
    EXPECT_FALSE(form.tmOpenPdf->isActive());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.tmOpenPdf->isActive());
    // The timer going inactive means it has fired and was not restarted; the fixed wait after it
    // catches a second firing.
    ASSERT_TRUE(eventually([&] { return !form.tmOpenPdf->isActive(); }));
    QTest::qWait(50);  // a second firing would have come by now

    Calls opened;
    for (const auto& call : fixture.takeCalls()) {
        // ResizeView calls depend on how the window is laid out when shown, so they are dropped
        // before the rest are compared exactly.
        if (!call.starts_with("ResizeView")) opened.push_back(call);
    }
    // GetAppDir must end in a separator, since the file name is appended directly.
    EXPECT_EQ(opened, openCalls(tools::GetAppDir() + "Resource.pdf"));
}

TEST(MainForm, ResizingTheClientPanelResizesTheView) {
    RecordingViewerFixture fixture;
    TMainForm& form = fixture.form();
    // Leaving the maximised state lets resize change the window's size.
    form.setWindowState(Qt::WindowNoState);
    form.show();
    // Discards the calls from construction and show, so only those caused by the resize remain.
    fixture.takeCalls();
    form.resize(form.width() + 40, form.height() + 30);
    ASSERT_TRUE(eventually([&] { return !fixture.calls().empty(); }));
    // Each checks every entry; the wait above ensures there is at least one, so an empty list
    // cannot pass.
    EXPECT_THAT(fixture.calls(), ::testing::Each(std::string("ResizeView pnlClient")));
}

TEST(MainForm, OpensAChosenFileThatExistsAndNothingElse) {
    QTemporaryDir folder;
    const QString existing = folder.filePath("合同 one.pdf");
    // An empty file is enough, as only its existence matters here.
    QFile(existing).open(QIODevice::WriteOnly);
    QString answer;
    // The choosers supply the open and save paths in place of file dialogs; the open one reads
    // answer on each call, so the loop can change it between triggers.
    RecordingViewerFixture fixture(true, {[&] { return answer; }, [] { return QString(); }});
    fixture.takeCalls();

    // An empty answer, as from a cancelled dialog, and a path to no file must both leave the
    // viewer untouched.
    for (const QString& nothing : {QString(), folder.filePath("missing.pdf")}) {
        answer = nothing;
        fixture.form().acOpen->trigger();
        EXPECT_THAT(fixture.takeCalls(), IsEmpty()) << nothing.toStdString();
    }
    answer = existing;
    fixture.form().acOpen->trigger();
    EXPECT_EQ(fixture.takeCalls(), openCalls(existing));
}

// One signing action: a label for failure output, how to reach it on a form, and the exact calls
// it must make.
struct ActionCase {
    const char* name;
    std::function<QAction*(TMainForm&)> action;
    Calls expected;
};

TEST(MainForm, EachSigningActionMakesItsCalls) {
    // The seal action sets kind 13, resets the trusted roots and then starts the seal on
    // pnlClient.
    Calls seal{"SetSignKind 13"};
    for (const auto& root : trustedRootCalls())
        seal.push_back(root);
    seal.push_back("StartSeal pnlClient 0");
    // With the fixture's default page size and a sign count of 0, the hand-at-position case lands
    // at 50 792 and the image case at 50 20, the first cells of the grids checked below.
    const ActionCase cases[] = {
        {"seal", [](TMainForm& f) { return f.acSign; }, seal},
        {"hand one page",
         [](TMainForm& f) { return f.acHandSignSingle; },
         {"SetSignKind 100", "HandSign pnlClient 0"}},
        {"hand all pages",
         [](TMainForm& f) { return f.acHanSignAll; },
         {"SetSignKind 100", "HandSign pnlClient 1"}},
        {"image one page",
         [](TMainForm& f) { return f.acLocalImageSignSingle; },
         {"SetSignKind 101", "ImageSign pnlClient 0"}},
        {"image all pages",
         [](TMainForm& f) { return f.acLocalImageSignAll; },
         {"SetSignKind 101", "ImageSign pnlClient 1"}},
        {"hand at position",
         [](TMainForm& f) { return f.acHandSignPos; },
         {"GetPageSize pnlClient 2", "GetSignCount pnlClient 0", "SetSignKind 104",
          "HandSignAt pnlClient 50 792 1"}},
        {"image at position",
         [](TMainForm& f) { return f.acLocalImageSignAtPos; },
         {"GetSignCount pnlClient 0", "SetSignKind 101", "ImageSignAt pnlClient 50 20 0"}},
    };
    RecordingViewerFixture fixture;
    // No answers are queued, and the last check requires that no dialog appeared during any
    // action.
    ModalDialogDriver driver;
    fixture.takeCalls();
    // One fixture serves all cases; takeCalls clears the journal after each, so no case sees
    // another's calls.
    for (const ActionCase& c : cases) {
        c.action(fixture.form())->trigger();
        EXPECT_EQ(fixture.takeCalls(), c.expected) << c.name;
    }
    EXPECT_THAT(driver.seen(), IsEmpty());
}

// Count 0 on an 841.89-high page gives y 792, about 50 below the top; heights 792.5 and 793.5 fall
// on halves after subtracting 50 (742.5, 743.5) and must give 742 and 744, halves going to the
// even number.
TEST(MainForm, HandwritingAtPositionsFollowsTheGrid) {
    const std::tuple<double, std::int32_t, const char*> cases[] = {
        {841.89, 0, "50 792"}, {841.89, 7, "50 742"}, {841.89, 13, "530 742"},
        {792.5, 0, "50 742"},  {793.5, 0, "50 744"},
    };
    RecordingViewerFixture fixture;
    fixture.takeCalls();
    for (const auto& [height, count, position] : cases) {
        // These script what the viewer will answer to GetPageSize and GetSignCount on the next
        // trigger; 612 is the page width.
        fixture.journal().setPageSize(612, height);
        fixture.journal().setSignCount(count);
        fixture.form().acHandSignPos->trigger();
        // Only the final HandSignAt is checked; the queries and SetSignKind before it are covered
        // by EachSigningActionMakesItsCalls.
        EXPECT_EQ(fixture.takeCalls().back(),
                  std::string("HandSignAt pnlClient ") + position + " 1")
            << height << " " << count;
    }
}

TEST(MainForm, ImageSealsAtPositionsFollowTheGrid) {
    // The cells fit ten seals per row, 50 apart from x 50, with rows 30 apart from y 20: count 23
    // is row 2, column 3, giving 50+3*50=200 and 20+2*30=80.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "50 20"}, {9, "500 20"}, {10, "50 50"}, {23, "200 80"}};
    RecordingViewerFixture fixture;
    fixture.takeCalls();
    for (const auto& [count, position] : cases) {
        fixture.journal().setSignCount(count);
        fixture.form().acLocalImageSignAtPos->trigger();
        EXPECT_EQ(fixture.takeCalls().back(),
                  std::string("ImageSignAt pnlClient ") + position + " 0")
            << count;
    }
}

TEST(MainForm, SaveAsksToOpenTheSavedFile) {
    // With a space and non-ASCII characters in the name, both the recorded quoting and the file
    // URL must keep the path intact.
    const QString target = QDir::tempPath() + "/签名 结果.pdf";
    for (const bool yes : {true, false}) {
        // A fresh fixture per answer keeps each pass's calls and dialogs apart; only the save
        // chooser returns a path.
        RecordingViewerFixture fixture(true, {[] { return QString(); }, [&] { return target; }});
        fixture.takeCalls();
        UrlRecorder opener;
        ModalDialogDriver driver;
        // The answer is queued before the trigger because the modal box must be answered while the
        // action is still running.
        driver.click(yes ? QMessageBox::Yes : QMessageBox::No);
        fixture.form().acSave->trigger();

        EXPECT_EQ(fixture.takeCalls(),
                  Calls{"SaveDocument pnlClient \"" + target.toStdString() + "\""});
        ASSERT_EQ(driver.seen().size(), 1u);
        EXPECT_EQ(driver.seen()[0].title, QStringLiteral("确认"));
        EXPECT_EQ(driver.seen()[0].text, QStringLiteral("保存成功，是否打开文件？"));
        EXPECT_EQ(driver.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
        if (yes) {
            EXPECT_THAT(opener.opened, ElementsAre(QUrl::fromLocalFile(target)));
        } else {
            EXPECT_THAT(opener.opened, IsEmpty());
        }
    }
}

TEST(MainForm, ASaveThatFailsSaysSoAndOpensNothing) {
    struct Case {
        const char* name;
        std::function<void(IRecordingJournal&)> script;
        QString message;
    };
    // A save fails either by a non-zero result from the viewer or by a raised error whose message
    // follows the form's own text.
    const Case cases[] = {
        {"viewer answers non-zero", [](IRecordingJournal& j) { j.setSaveResult(-1); },
         QStringLiteral("保存文件失败！")},
        {"viewer raises",
         [](IRecordingJournal& j) {
             j.failOn("SaveDocument", ViewerFailure::StandardError, "磁盘已满");
         },
         QStringLiteral("保存签章文件错误：磁盘已满")},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case keeps the scripted failure from carrying over to the next.
        RecordingViewerFixture fixture(
            true, {[] { return QString(); }, [] { return QStringLiteral("/tmp/x.pdf"); }});
        c.script(fixture.journal());
        UrlRecorder opener;
        ModalDialogDriver driver;
        driver.click(QMessageBox::Ok);
        fixture.form().acSave->trigger();
        ASSERT_EQ(driver.seen().size(), 1u) << c.name;
        EXPECT_EQ(driver.seen()[0].title, QStringLiteral("提示"));
        EXPECT_EQ(driver.seen()[0].text, c.message) << c.name;
        // A failed save must not ask to open the file.
        EXPECT_THAT(opener.opened, IsEmpty());
    }
}

// Empty strings from both choosers stand for cancelled dialogs, after which neither the viewer nor
// a message box may be used.
TEST(MainForm, CancelledDialogsCallNothing) {
    RecordingViewerFixture fixture(true, {[] { return QString(); }, [] { return QString(); }});
    fixture.takeCalls();
    ModalDialogDriver driver;
    fixture.form().acOpen->trigger();
    fixture.form().acSave->trigger();
    EXPECT_THAT(fixture.calls(), IsEmpty());
    EXPECT_THAT(driver.seen(), IsEmpty());
}

TEST(MainForm, ErrorsInsideGuardedActionsAreShownAsInformation) {
    // These actions catch a standard viewer error and show its message in a 提示 box instead of
    // letting it reach the application.
    const std::pair<const char*, std::function<QAction*(TMainForm&)>> cases[] = {
        {"StartSeal", [](TMainForm& f) { return f.acSign; }},
        {"HandSignAt", [](TMainForm& f) { return f.acHandSignPos; }},
        {"ImageSignAt", [](TMainForm& f) { return f.acLocalImageSignAtPos; }},
    };
    for (const auto& [operation, action] : cases) {
        RecordingViewerFixture fixture;
        fixture.journal().failOn(operation, ViewerFailure::StandardError,
                                 "未插入USB Key\r\n请插入");
        ModalDialogDriver driver;
        driver.click(QMessageBox::Ok);
        action(fixture.form())->trigger();
        ASSERT_EQ(driver.seen().size(), 1u) << operation;
        EXPECT_EQ(driver.seen()[0].title, QStringLiteral("提示"));
        // The task dialog runs the lines together.
        EXPECT_EQ(driver.seen()[0].text, QStringLiteral("未插入USB Key请插入"));
    }
}

TEST(MainForm, OtherErrorsReachTheApplicationsErrorDisplay) {
    struct Case {
        const char* operation;
        ViewerFailure failure;
        std::function<void(TMainForm&)> run;
        QString shown;
    };
    // StartSeal appears here with a non-standard error, which passes the action's own handling and
    // shows the generic text; the other operations raise standard errors that reach the
    // application with their message.
    const Case cases[] = {
        {"StartSeal", ViewerFailure::OtherError, [](TMainForm& f) { f.acSign->trigger(); },
         tools::unknownErrorText()},
        {"HandSign", ViewerFailure::StandardError, [](TMainForm& f) { f.acHanSignAll->trigger(); },
         QStringLiteral("笔迹设备未连接")},
        {"ImageSign", ViewerFailure::StandardError,
         [](TMainForm& f) { f.acLocalImageSignSingle->trigger(); },
         QStringLiteral("笔迹设备未连接")},
        {"OpenDocument", ViewerFailure::StandardError,
         [](TMainForm& f) {
             // With no delay the timer's handler, which opens the start document, runs on a later
             // pass of the event loop, so its error escapes from a timer event.
             f.tmOpenPdf->setInterval(0);
             f.tmOpenPdf->start();
         },
         QStringLiteral("笔迹设备未连接")},
    };
    for (const Case& c : cases) {
        RecordingViewerFixture fixture;
        fixture.journal().failOn(c.operation, c.failure, "笔迹设备未连接");
        ModalDialogDriver driver;
        driver.click(QMessageBox::Ok);
        c.run(fixture.form());
        // The wait is needed for the timer case, where the box appears only once events are
        // processed.
        ASSERT_TRUE(eventually([&] { return driver.seen().size() == 1; })) << c.operation;
        EXPECT_EQ(driver.seen()[0].title, QStringLiteral("Inkwright")) << c.operation;
        EXPECT_EQ(driver.seen()[0].icon, QMessageBox::Critical) << c.operation;
        EXPECT_EQ(driver.seen()[0].text, c.shown) << c.operation;
    }
}

// A failing ResizeView, even with a non-standard error, must show nothing; the short wait lets the
// resize events arrive.
TEST(MainForm, AViewerThatCannotResizeIsIgnored) {
    RecordingViewerFixture fixture;
    fixture.journal().failOn("ResizeView", ViewerFailure::OtherError, "");
    ModalDialogDriver driver;
    TMainForm& form = fixture.form();
    form.setWindowState(Qt::WindowNoState);
    form.show();
    form.resize(form.width() + 50, form.height() + 50);
    QTest::qWait(20);
    EXPECT_THAT(driver.seen(), IsEmpty());
}

TEST(MainForm, WithoutAViewerEveryActionIsSilent) {
    // The file exists, so open attempts get past the existence check and depend only on the
    // missing viewer.
    const QString file = QStringLiteral(STAMPWELL_SOURCE_DIR "/tools/inkwright/Resource.pdf");
    // false points the binding at a folder that does not exist, so no library is loaded.
    RecordingViewerFixture fixture(false,
                                   {[&] { return file; }, [] { return QString("/tmp/y.pdf"); }});
    ASSERT_FALSE(fixture.bound());
    ASSERT_FALSE(fixture.quillan().isBound());
    ModalDialogDriver driver;
    UrlRecorder opener;
    TMainForm& form = fixture.form();
    // Every toolbar item is triggered, separators included.
    for (QAction* action : form.tbxtlbrOperate->actions())
        action->trigger();
    // OpenPdf and the timer handler are called directly to reach the paths the toolbar does not.
    EXPECT_FALSE(form.OpenPdf(file));
    form.tmOpenPdfTimer();
    form.close();
    EXPECT_THAT(driver.seen(), IsEmpty());
    EXPECT_THAT(opener.opened, IsEmpty());
}

// Closing sends one CloseDocument to pnlClient; the name still resolves because the fixture took
// the window ids before the close.
TEST(MainForm, ClosingTheFormClosesTheDocument) {
    RecordingViewerFixture fixture;
    fixture.form().show();
    fixture.takeCalls();
    fixture.form().close();
    Calls closing;
    for (const auto& call : fixture.takeCalls()) {
        if (!call.starts_with("ResizeView")) closing.push_back(call);
    }
    EXPECT_EQ(closing, Calls{"CloseDocument pnlClient"});
}

// The dialogs are configured but never shown: the open filter is upper-case *.PDF, the save filter
// lower-case, and the save dialog proposes Test.pdf and keeps overwrite confirmation.
TEST(MainForm, FileDialogsOfferPdfsAndProposeTestPdf) {
    QFileDialog open;
    configureOpenDialog(open);
    EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open.nameFilters(), QStringList{"Pdf文件(*.PDF)"});

    QFileDialog save;
    configureSaveDialog(save);
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save.nameFilters(), QStringList{"Pdf文件(*.pdf)"});
    EXPECT_EQ(save.defaultSuffix(), QStringLiteral("pdf"));
    EXPECT_FALSE(save.testOption(QFileDialog::DontConfirmOverwrite));
    ASSERT_FALSE(save.selectedFiles().isEmpty());
    // Only the file name is checked; the folder before it is not fixed by this test.
    EXPECT_TRUE(save.selectedFiles().first().endsWith(QStringLiteral("/Test.pdf")));
}

}  // namespace
}  // namespace inkwright::testing
