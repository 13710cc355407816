// End to end: the form over the stand-in viewer, a real PDF rendered by
// poppler, seals and signatures placed and saved as annotations, the saved
// file read back with poppler.
#ifdef STAND_IN_QUILLAN_FILE
#include <gtest/gtest.h>
#include <poppler/qt6/poppler-annotation.h>
#include <poppler/qt6/poppler-qt6.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "tests/inkwright/Eventually.h"
#include "tests/inkwright/ScopedEnvironment.h"
#include "tests/inkwright/SoftwareKeyHome.h"
#include "tests/inkwright/UrlRecorder.h"
#include "tests/tools/support/ModalDialogDriver.h"
#include "tools/inkwright/MainFrm.h"

namespace inkwright::testing {
namespace {

// The two-page sample that each test opens in SetUp.
const QString kSample = QStringLiteral(STAMPWELL_SOURCE_DIR "/tools/inkwright/Resource.pdf");
const QString kRedSeal = QStringLiteral(STAMPWELL_SOURCE_DIR "/samples/red-round-seal.png");
const QString kBlueSeal = QStringLiteral(STAMPWELL_SOURCE_DIR "/samples/blue-oval-seal.png");
// In the checks, the first page of every saved file must still have exactly this size.
const QSizeF kSamplePage(595, 842);  // points

using Pixel = std::function<bool(QRgb)>;
const Pixel kRed = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100; };
const Pixel kBlue = [](QRgb p) { return qBlue(p) > 120 && qRed(p) < 100; };
// The sample's text, black.
const Pixel kText = [](QRgb p) { return qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90; };
// The off-white paper of the blue seal's picture.
const Pixel kPaper = [](QRgb p) {
    // The red channel must exceed 240 and also the blue channel by more than 10, so white text
    // paper is not counted. Only an off-white tint passes.
    return qRed(p) > 240 && qBlue(p) < 235 && qRed(p) - qBlue(p) > 10;
};
// The pad's pen, dark blue.
const Pixel kInk = [](QRgb p) { return qBlue(p) > qRed(p) + 20 && qBlue(p) > qGreen(p) + 20; };

// A rectangle of a page in points, y upwards: top() is the lower edge.
QRectF inPoints(const QRectF& relative, QSizeF page) {
    // boundary() is in page fractions measured down from the top. Flipping y and scaling gives
    // points measured up from the bottom. Example: fractions (0.25, 0.5, 0.5, 0.1) on 595 by 842
    // become left 148.75, top() 336.8, width 297.5, height 84.2.
    return {relative.left() * page.width(), (1 - relative.bottom()) * page.height(),
            relative.width() * page.width(), relative.height() * page.height()};
}

std::vector<QRectF> stampsOn(const Poppler::Document& document, int index) {
    const auto page = document.page(index);
    std::vector<QRectF> stamps;
    for (const auto& annotation : page->annotations()) {
        if (annotation->subType() == Poppler::Annotation::AStamp)
            stamps.push_back(inPoints(annotation->boundary(), page->pageSizeF()));
    }
    // Sorting by left, then by lower edge, gives a stable order, so tests can index stamps. On a
    // page that holds an image seal at x 50 and a centred seal, the image seal comes first.
    std::sort(stamps.begin(), stamps.end(), [](const QRectF& a, const QRectF& b) {
        return std::pair(a.left(), a.top()) < std::pair(b.left(), b.top());
    });
    return stamps;
}

// Pixels of a kind inside (or, with outside set, outside) a rectangle of the
// page as poppler draws it with its annotations, at two pixels a point.
int pixelsOf(const Poppler::Document& document, int index, const QRectF& points, const Pixel& kind,
             bool outside = false) {
    const auto page = document.page(index);
    // 144 dpi is two pixels per point. The ARGB32 format makes pixel() return plain colour values
    // for the predicates.
    const QImage drawn = page->renderToImage(144, 144).convertToFormat(QImage::Format_ARGB32);
    const double height = page->pageSizeF().height();
    // This maps back to image rows, which count downward. The rectangle's bottom() is its upper
    // edge in points. Example: (100, 20, 45, 30) on a page 842 high becomes x 200, y (842 - 50) *
    // 2 = 1584, 90 wide and 60 high. toAlignedRect rounds outward to whole pixels.
    const QRect area = QRectF(points.left() * 2, (height - points.bottom()) * 2, points.width() * 2,
                              points.height() * 2)
                           .toAlignedRect();
    int count = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            // Comparing contains() with outside picks the inside pixels when outside is false and
            // the outside pixels when it is true.
            if (area.contains(x, y) != outside && kind(drawn.pixel(x, y))) ++count;
        }
    }
    return count;
}

void expectNear(const QRectF& actual, const QRectF& expected, double within, const char* what) {
    EXPECT_NEAR(actual.left(), expected.left(), within) << what;
    EXPECT_NEAR(actual.top(), expected.top(), within) << what;
    EXPECT_NEAR(actual.width(), expected.width(), within) << what;
    EXPECT_NEAR(actual.height(), expected.height(), within) << what;
}

// The form over the stand-in viewer with the two-page sample open.
class StandInViewer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // The open chooser returns an empty name. The save chooser returns whatever saveAs_ holds
        // when the save runs, so saveAs sets it first.
        form_ = std::make_unique<TMainForm>(
            quillan_, PdfFileChoosers{[] { return QString(); }, [this] { return saveAs_; }});
        ASSERT_TRUE(quillan_.isBound());
        form_->setWindowState(Qt::WindowNoState);
        form_->resize(1280, 800);
        form_->show();
        // The start document would replace this one a second later.
        form_->tmOpenPdf->stop();
        // The placing tests depend on this document being open, because they expect page labels
        // and page sizes from it.
        ASSERT_TRUE(form_->OpenPdf(kSample));
        ASSERT_NE(page(1), nullptr);
        EXPECT_FALSE(page(1)->pixmap().isNull());
    }
    void TearDown() override { form_.reset(); }

    TMainForm& form() { return *form_; }
    QString file(const QString& name) const { return folder_.filePath(name); }

    // The shown page (from 1); pages are shown anew after each placing.
    QLabel* page(int number) const {
        // Labels are looked up by object name on each call. A pointer kept from before a placing
        // would refer to a page that has since been replaced.
        return form_->pnlClient->findChild<QLabel*>(QStringLiteral("quillanPage%1").arg(number));
    }
    void showLastPage() const {
        auto* view = form_->pnlClient->findChild<QScrollArea*>(QStringLiteral("quillanView"));
        ASSERT_NE(view, nullptr);
        // Scrolling to the end puts the second page in view for the actions that work on the page
        // in view.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    }
    std::int32_t signCount() const {
        // It starts at -1, so a call that never writes the count shows as -1 in the failure
        // message.
        std::int32_t count = -1;
        quillan_.viewer()->GetSignCount(form_->pnlClient->winId(), &count, 0);
        return count;
    }

    // Saves through the toolbar, answering the message with No or OK; the
    // message's text.
    QString saveAs(const QString& target) {
        // This has to be set before the trigger, because the save chooser lambda reads it during
        // the save.
        saveAs_ = target;
        tools::testing::ModalDialogDriver driver;
        UrlRecorder opener;
        // Escape answers the success message with No. The checks below rely on nothing being
        // opened after that answer.
        driver.press(Qt::Key_Escape);
        form_->acSave->trigger();
        // UrlRecorder takes the file opener's place while it lives, so this stays empty unless the
        // form asks to open the saved file.
        EXPECT_TRUE(opener.opened.empty());
        // Any count other than exactly one message is reported as "(no message)", so a stray
        // second box also fails the text comparison.
        return driver.seen().size() == 1 ? driver.seen()[0].text : QStringLiteral("(no message)");
    }

    static std::unique_ptr<Poppler::Document> reopened(const QString& saved) {
        auto document = Poppler::Document::load(saved);
        // With antialiasing off, edges render without blended pixels, so the colour thresholds
        // count only pixels that are clearly one colour.
        if (document) document->setRenderHint(Poppler::Document::Antialiasing, false);
        return document;
    }

    QTemporaryDir folder_;
    // The viewer library is loaded from the folder of STAND_IN_QUILLAN_FILE, with a trailing
    // slash. It is declared before form_, so the form, which is given quillan_ in its constructor,
    // is destroyed first.
    QuillanDLL quillan_{
        {QFileInfo(QStringLiteral(STAND_IN_QUILLAN_FILE)).absolutePath() + QLatin1Char('/'), {}}};
    std::unique_ptr<TMainForm> form_;
    QString saveAs_;
};

TEST_F(StandInViewer, PlacesTheKeysSealWhereClickedAndAnImageSealAtItsPositionOnThePageInView) {
    SoftwareKeyHome key;
    ASSERT_TRUE(key.valid());
    // Each stampwell call returns an empty string on success. The assertions therefore print
    // stampwell's merged output when a call fails.
    ASSERT_EQ(key.run({"key", "init"}), QString());
    ASSERT_EQ(key.run({"add", kRedSeal, "--kind", QStringLiteral("合同专用章"), "--start",
                       "2025-01-01", "--end", "2035-12-31"}),
              QString());
    const QString exported = key.file(QStringLiteral("seal-1.bmp"));
    // The exported seal's pixel size is the only source for the size expected on the page.
    ASSERT_EQ(key.run({"export", "1", exported}), QString());
    const QSize sealPixels = QImage(exported).size();
    ASSERT_FALSE(sealPixels.isEmpty());
    ScopedEnvironment chosen;
    // With QUILLAN_IMAGE_FILE set, an image seal uses this picture directly. The cancelled-dialog
    // test shows that a dialog is opened only when the variable is unset.
    chosen.set("QUILLAN_IMAGE_FILE", kBlueSeal.toUtf8());

    form().acSign->trigger();  // the key's seal, then a click on the first page places it
    const QPoint click(page(1)->width() / 2, page(1)->height() / 4);
    QTest::mouseClick(page(1), Qt::LeftButton, {}, click);
    // The click only queues the placing, so the count is polled until it reaches 1.
    ASSERT_TRUE(eventually([&] { return signCount() == 1; })) << signCount();

    showLastPage();
    form().acLocalImageSignAtPos->trigger();  // n = 1: (100, 20) on the second page
    EXPECT_EQ(signCount(), 2);

    // Screenshots are taken only when STAMPWELL_SCREENSHOT_DIR is set. The view is scrolled back
    // to the top and given 200 ms to repaint before grabbing.
    if (const QString shots = qEnvironmentVariable("STAMPWELL_SCREENSHOT_DIR"); !shots.isEmpty()) {
        auto* view = form().pnlClient->findChild<QScrollArea*>(QStringLiteral("quillanView"));
        view->verticalScrollBar()->setValue(0);
        QTest::qWait(200);
        form().grab().save(shots + QStringLiteral("/inkwright.png"));
    }

    const QString saved = file(QStringLiteral("已签章.pdf"));
    EXPECT_EQ(saveAs(saved), QStringLiteral("保存成功，是否打开文件？"));

    const auto document = reopened(saved);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->numPages(), 2);
    EXPECT_EQ(document->page(0)->pageSizeF(), kSamplePage);
    const auto first = stampsOn(*document, 0);
    const auto second = stampsOn(*document, 1);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);

    // The key's seal at its own size (150 pixels an inch), centred where the
    // click was: half across, a quarter down; drawn red over the sample's
    // text, which shows through where the seal is white.
    const QSizeF sealSize(sealPixels.width() * 72.0 / 150, sealPixels.height() * 72.0 / 150);
    EXPECT_NEAR(first[0].width(), sealSize.width(), 0.5);
    EXPECT_NEAR(first[0].height(), sealSize.height(), 0.5);
    EXPECT_NEAR(first[0].center().x(), kSamplePage.width() / 2, 3);
    // The click was a quarter of the way down, which is three quarters of the way up in points:
    // 842 * 3 / 4 = 631.5.
    EXPECT_NEAR(first[0].center().y(), kSamplePage.height() * 3 / 4, 3);
    EXPECT_GT(pixelsOf(*document, 0, first[0], kRed), 1000);
    // Zero red pixels outside means the seal draws nothing beyond its own annotation box.
    EXPECT_EQ(pixelsOf(*document, 0, first[0], kRed, true), 0);
    EXPECT_EQ(pixelsOf(*document, 0, first[0], kBlue), 0);
    EXPECT_GT(pixelsOf(*document, 0, first[0], kText), 50);

    // The chosen image, fitted into 45 points, its lower-left corner at the
    // grid's place.
    expectNear(second[0], QRectF(100, 20, 45, 30), 0.5, "image seal");
    EXPECT_GT(pixelsOf(*document, 1, second[0], kBlue), 200);
    EXPECT_EQ(pixelsOf(*document, 1, second[0], kBlue, true), 0);
    EXPECT_EQ(pixelsOf(*document, 1, second[0], kRed), 0);
    // No paper-coloured pixels means the picture's background does not show on the page.
    EXPECT_EQ(pixelsOf(*document, 1, second[0], kPaper), 0);
}

TEST_F(StandInViewer, WithoutASealOnAKeyTheElectronicSealComesFromAChosenImage) {
    ScopedEnvironment environment;
    environment.set("QUILLAN_IMAGE_FILE", kRedSeal.toUtf8());
    // Without stampwell on the PATH there is no key seal. The electronic seal then falls back to
    // the picture in QUILLAN_IMAGE_FILE.
    environment.set("PATH", "/nonexistent");  // no stampwell command

    form().acLocalImageSignAtPos->trigger();  // n = 0: (50, 20) on the page in view
    form().acSign->trigger();
    const QPoint click(page(1)->width() / 2, page(1)->height() / 4);
    QTest::mouseClick(page(1), Qt::LeftButton, {}, click);
    ASSERT_TRUE(eventually([&] { return signCount() == 2; })) << signCount();

    const QString saved = file(QStringLiteral("signed.pdf"));
    EXPECT_EQ(saveAs(saved), QStringLiteral("保存成功，是否打开文件？"));
    const auto document = reopened(saved);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->numPages(), 2);
    // Both placings went to the first page: the image seal because that page is in view, and the
    // clicked seal because the click was on it.
    EXPECT_TRUE(stampsOn(*document, 1).empty());
    const auto stamps = stampsOn(*document, 0);
    ASSERT_EQ(stamps.size(), 2u);
    // The red seal is square, so fitting it into 45 points gives 45 by 45.
    expectNear(stamps[0], QRectF(50, 20, 45, 45), 0.5, "image seal at the grid's place");
    EXPECT_NEAR(stamps[1].center().x(), kSamplePage.width() / 2, 3);
    EXPECT_NEAR(stamps[1].center().y(), kSamplePage.height() * 3 / 4, 3);
    EXPECT_GT(pixelsOf(*document, 0, stamps[1], kRed), 1000);
}

TEST_F(StandInViewer, ADocumentClosedRightAfterTheClickGetsNoSealAndTheToolGoesOn) {
    ScopedEnvironment environment;
    environment.set("QUILLAN_IMAGE_FILE", kRedSeal.toUtf8());
    environment.set("PATH", "/nonexistent");
    tools::testing::ModalDialogDriver driver;
    // A key press for the error box is queued. If it is still unanswered at the end, no box
    // appeared.
    driver.press(Qt::Key_Escape);  // for an error box, which must not come
    form().acSign->trigger();
    QTest::mouseClick(page(1), Qt::LeftButton, {}, QPoint(100, 100));
    form().CloseViewer();  // before the placing that the click queued
    // qWait(0) runs the queued placing after the document has gone, so it must find nothing to
    // seal.
    QTest::qWait(0);
    EXPECT_EQ(signCount(), 0);
    EXPECT_EQ(driver.unanswered(), 1u);
    // Reopening and finding a page label shows that the form still works after the dropped
    // placing.
    ASSERT_TRUE(form().OpenPdf(kSample));
    EXPECT_NE(page(1), nullptr);
}

TEST_F(StandInViewer, PlacesHandwritingOnThePageInViewOnAllPagesAndAtTheGridsPlace) {
    double width = 0;
    double height = 0;
    // Selector 2 asks for the second page. Both sample pages have the same size.
    quillan_.viewer()->GetPageSize(form().pnlClient->winId(), 2, &width, &height);
    EXPECT_EQ(QSizeF(width, height), kSamplePage);

    ScopedEnvironment pad;
    // Points are "x,y" pairs separated by spaces, and strokes are separated by ';'. This gives two
    // strokes.
    pad.set("QUILLAN_PAD_STROKES", "20,120 80,30 140,130 200,40;230,90 340,80");
    form().acHandSignSingle->trigger();  // the first page, in view
    form().acHanSignAll->trigger();      // both pages
    // n = 3 is column 3: x = 50 + 80 * 3 = 290. y is the rounded height 842 less 50, which is 792.
    form().acHandSignPos->trigger();     // n = 3: (290, 842 - 50) on the first page
    showLastPage();
    // n = 4 gives x = 370, in the same row.
    form().acHandSignPos->trigger();     // n = 4: (370, 792) on the second page
    pad.set("QUILLAN_PAD_STROKES", "");  // nothing signed: nothing placed
    form().acHandSignSingle->trigger();
    form().acHandSignPos->trigger();
    // 1 single + 2 for all pages + 2 at the grid = 5. The two triggers with empty strokes add
    // nothing.
    EXPECT_EQ(signCount(), 5);

    const QString saved = file(QStringLiteral("handwritten.pdf"));
    EXPECT_EQ(saveAs(saved), QStringLiteral("保存成功，是否打开文件？"));
    const auto document = reopened(saved);
    ASSERT_TRUE(document);
    // 90 x 40 points; at the foot of the page, 50 from its right and lower
    // edges, or with the lower-left corner at the grid's place.
    const QRectF foot(595 - 50 - 90, 50, 90, 40);
    const struct {
        int page;
        std::vector<QRectF> expected;
    } pages[] = {
        {0, {QRectF(290, 792, 90, 40), foot, foot}},
        {1, {QRectF(370, 792, 90, 40), foot}},
    };
    for (const auto& expected : pages) {
        const auto stamps = stampsOn(*document, expected.page);
        ASSERT_EQ(stamps.size(), expected.expected.size()) << "page " << expected.page;
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            expectNear(stamps[i], expected.expected[i], 0.5, "signature");
            EXPECT_GT(pixelsOf(*document, expected.page, stamps[i], kInk), 50)
                << "page " << expected.page << ", signature " << i;
        }
    }
}

TEST_F(StandInViewer, TheSigningPadTakesMouseStrokesAndACancelledPadPlacesNothing) {
    ScopedEnvironment pad;
    pad.unset("QUILLAN_PAD_STROKES");
    tools::testing::ModalDialogDriver driver;
    // The first dialog is answered by dragging one stroke through four points and accepting. The
    // second is answered by the Escape queued below.
    driver.answerDialog([](QDialog& shown) {
        QTest::mousePress(&shown, Qt::LeftButton, {}, QPoint(30, 120));
        for (const QPoint to : {QPoint(90, 30), QPoint(160, 130), QPoint(250, 40)})
            QTest::mouseMove(&shown, to);
        QTest::mouseRelease(&shown, Qt::LeftButton, {}, QPoint(250, 40));
        shown.accept();
    });
    driver.press(Qt::Key_Escape);
    form().acHandSignSingle->trigger();
    form().acHandSignSingle->trigger();
    ASSERT_EQ(driver.seen().size(), 2u);
    EXPECT_EQ(driver.seen()[0].title, QStringLiteral("手写签名"));
    // Only the accepted pad places a signature. The cancelled one adds none.
    EXPECT_EQ(signCount(), 1);

    const QString saved = file(QStringLiteral("pad.pdf"));
    EXPECT_EQ(saveAs(saved), QStringLiteral("保存成功，是否打开文件？"));
    const auto document = reopened(saved);
    ASSERT_TRUE(document);
    const auto stamps = stampsOn(*document, 0);
    ASSERT_EQ(stamps.size(), 1u);
    expectNear(stamps[0], QRectF(595 - 50 - 90, 50, 90, 40), 0.5, "signature");
    EXPECT_GT(pixelsOf(*document, 0, stamps[0], kInk), 50);
}

TEST_F(StandInViewer, PlacesAChosenImageOnThePageInViewOrOnAllPages) {
    ScopedEnvironment chosen;
    chosen.set("QUILLAN_IMAGE_FILE", kBlueSeal.toUtf8());
    showLastPage();
    // The last page was scrolled into view just before, so the single placing goes to the second
    // page.
    form().acLocalImageSignSingle->trigger();  // the second page, in view
    form().acLocalImageSignAll->trigger();     // both pages
    chosen.unset("QUILLAN_IMAGE_FILE");
    tools::testing::ModalDialogDriver driver;
    driver.press(Qt::Key_Escape);
    // With the variable unset, the image is chosen in a dialog. Cancelling it places nothing,
    // which keeps the total at 1 + 2.
    form().acLocalImageSignSingle->trigger();  // the image dialog, cancelled
    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_EQ(driver.seen()[0].title, QStringLiteral("选择签章图片"));
    EXPECT_EQ(signCount(), 3);

    const QString saved = file(QStringLiteral("images.pdf"));
    EXPECT_EQ(saveAs(saved), QStringLiteral("保存成功，是否打开文件？"));
    const auto document = reopened(saved);
    ASSERT_TRUE(document);
    // Fitted into 110 points, 50 from the page's right and lower edges.
    const QRectF foot(595 - 50 - 110, 50, 110, 110.0 * 240 / 360);
    for (const auto& [index, count] : {std::pair(0, 1u), std::pair(1, 2u)}) {
        const auto stamps = stampsOn(*document, index);
        ASSERT_EQ(stamps.size(), count) << "page " << index;
        for (const QRectF& stamp : stamps) {
            expectNear(stamp, foot, 0.5, "image seal");
            EXPECT_GT(pixelsOf(*document, index, stamp, kBlue), 200) << "page " << index;
        }
    }
}

TEST_F(StandInViewer, ASaveThatCannotBeWrittenFailsAndLeavesTheFolderAsItWas) {
    ScopedEnvironment chosen;
    chosen.set("QUILLAN_IMAGE_FILE", kRedSeal.toUtf8());
    // One seal is placed so that there is a change to save.
    form().acLocalImageSignAtPos->trigger();
    ASSERT_EQ(signCount(), 1);

    const QString taken = file(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(taken + QStringLiteral("/inside")));
    const QString locked = file(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile old(locked + QStringLiteral("/old.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old contents") > 0);
    old.close();
    // An owner without write permission keeps the old file and blocks creating new entries in the
    // folder.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));

    const struct {
        const char* name;
        QString target;
        QString folder;
    } cases[] = {
        {"in a folder that does not exist", file(QStringLiteral("missing/out.pdf")),
         folder_.path()},
        {"the name of a folder", taken, taken},
        {"over an old file in a read-only folder", locked + QStringLiteral("/old.pdf"), locked},
    };
    for (const auto& c : cases) {
        // Permission bits do not stop root, so the read-only case cannot fail there.
        if (geteuid() == 0 && c.folder == locked) continue;  // root writes there anyway
        const QStringList before = QDir(c.folder).entryList(QDir::AllEntries | QDir::Hidden);
        // The viewer is called directly first. A nonzero result is its failure code.
        EXPECT_NE(
            quillan_.viewer()->SaveDocument(form().pnlClient->winId(),
                                            reinterpret_cast<const char16_t*>(c.target.utf16())),
            0)
            << c.name;
        // The toolbar save must show the failure message for the same target.
        EXPECT_EQ(saveAs(c.target), QStringLiteral("保存文件失败！")) << c.name;
        // An identical listing means no partial or temporary file was left behind.
        EXPECT_EQ(QDir(c.folder).entryList(QDir::AllEntries | QDir::Hidden), before) << c.name;
    }
    // The failed save must not create the missing parent folder.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("missing"))));
    QFile kept(locked + QStringLiteral("/old.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old contents"));
    // Write permission is restored so that QTemporaryDir can remove the folder.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
}  // namespace inkwright::testing
#endif
