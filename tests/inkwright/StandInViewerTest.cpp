// End to end: the form over the stand-in viewer, a real PDF rendered by
// poppler, seals placed and saved as annotations.
#ifdef STAND_IN_QUILLAN_FILE
#include <gtest/gtest.h>
#include <poppler/qt6/poppler-annotation.h>
#include <poppler/qt6/poppler-qt6.h>

#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "tests/inkwright/UrlRecorder.h"
#include "tests/tools/support/ModalDialogDriver.h"
#include "tools/inkwright/MainFrm.h"

namespace inkwright::testing {
namespace {

const QString kSample = QStringLiteral(STAMPWELL_SOURCE_DIR "/tools/inkwright/Resource.pdf");
const QString kSealImage = QStringLiteral(STAMPWELL_SOURCE_DIR "/samples/red-round-seal.png");

TEST(StandInViewer, PlacesSealsWhereAskedAndSavesThemAsAnnotations) {
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("已签章.pdf"));
    qputenv("QUILLAN_IMAGE_FILE", kSealImage.toUtf8());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");  // no stampwell command: the seal comes from the image

    QuillanDLL quillan({QFileInfo(QStringLiteral(STAND_IN_QUILLAN_FILE)).absolutePath() + "/", {}});
    {
        TMainForm form(quillan, {[] { return QString(); }, [&] { return saved; }});
        ASSERT_TRUE(quillan.isBound());
        form.setWindowState(Qt::WindowNoState);
        form.resize(800, 900);
        form.show();
        ASSERT_TRUE(form.OpenPdf(kSample));

        auto* firstPage = form.pnlClient->findChild<QLabel*>(QStringLiteral("quillanPage1"));
        ASSERT_NE(firstPage, nullptr);
        EXPECT_FALSE(firstPage->pixmap().isNull());

        form.acLocalImageSignAtPos->trigger();  // n = 0: (50, 20) on the page in view

        form.acSign->trigger();  // then a click on the first page places it
        firstPage = form.pnlClient->findChild<QLabel*>(QStringLiteral("quillanPage1"));
        const QPoint click(firstPage->width() / 2, firstPage->height() / 4);
        QTest::mouseClick(firstPage, Qt::LeftButton, {}, click);
        std::int32_t count = 0;
        QTRY_VERIFY(
            (quillan.viewer()->GetSignCount(form.pnlClient->winId(), &count, 0), count == 2));

        if (const QString shots = qEnvironmentVariable("STAMPWELL_SCREENSHOT_DIR");
            !shots.isEmpty()) {
            QTest::qWait(200);
            form.grab().save(shots + QStringLiteral("/inkwright.png"));
        }

        tools::testing::ModalDialogDriver driver;
        UrlRecorder opener;
        driver.click(QMessageBox::No);
        form.acSave->trigger();
        ASSERT_EQ(driver.seen().size(), 1u);
        EXPECT_EQ(driver.seen()[0].text, QStringLiteral("保存成功，是否打开文件？"));
    }
    qunsetenv("QUILLAN_IMAGE_FILE");
    qputenv("PATH", path);

    const auto reopened = Poppler::Document::load(saved);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->numPages(), 2);
    const auto page = reopened->page(0);
    const QSizeF size = page->pageSizeF();
    std::vector<QRectF> stamps;  // in points, origin bottom-left
    for (const auto& annotation : page->annotations()) {
        if (annotation->subType() != Poppler::Annotation::AStamp) continue;
        const QRectF b = annotation->boundary();
        stamps.emplace_back(b.left() * size.width(), (1 - b.bottom()) * size.height(),
                            b.width() * size.width(), b.height() * size.height());
    }
    EXPECT_TRUE(reopened->page(1)->annotations().empty());
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_NEAR(stamps[0].left(), 50, 0.5);
    EXPECT_NEAR(stamps[0].top(), 20, 0.5);  // the bottom edge, with y upwards
    EXPECT_GT(stamps[0].width(), 10);
    // The seal is centred where the click was: half across, a quarter down.
    EXPECT_NEAR(stamps[1].center().x(), size.width() / 2, 3);
    EXPECT_NEAR(stamps[1].center().y(), size.height() * 3 / 4, 3);
}

}  // namespace
}  // namespace inkwright::testing
#endif
