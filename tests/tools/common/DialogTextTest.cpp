#include <gtest/gtest.h>

#include <QString>

#include "tools/common/DialogText.h"

namespace tools {
namespace {

TEST(DialogText, TaskDialogTextIsCutToItsBufferWithoutSplittingACharacter) {
    const QString fits(1024, u'签');
    EXPECT_EQ(boundedTaskDialogText(fits), fits);

    const QString over = QString(1024, u'a') + QStringLiteral("tail");
    EXPECT_EQ(boundedTaskDialogText(over), QString(1024, u'a'));

    // A pair whose second half would be unit 1025 is dropped whole.
    const QString pairAcross = QString(1023, u'a') + QStringLiteral("\U0001F600");
    ASSERT_EQ(pairAcross.size(), 1025);
    EXPECT_EQ(boundedTaskDialogText(pairAcross), QString(1023, u'a'));

    const QString pairInside = QString(1022, u'a') + QStringLiteral("\U0001F600b");
    EXPECT_EQ(boundedTaskDialogText(pairInside),
              QString(1022, u'a') + QStringLiteral("\U0001F600"));

    EXPECT_EQ(boundedTaskDialogText(QString()), QString());
}

TEST(DialogText, LineBreaksAreDeletedSoTheLinesRunTogether) {
    EXPECT_EQ(withoutLineBreaks(QStringLiteral("第一行\r\n第二行")),
              QStringLiteral("第一行第二行"));
    EXPECT_EQ(withoutLineBreaks(QStringLiteral("a\n\rb\rc\n")), QStringLiteral("abc"));
    EXPECT_EQ(withoutLineBreaks(QStringLiteral("one line")), QStringLiteral("one line"));
}

TEST(DialogText, EveryKindOfBreakShowsAsOneBreak) {
    EXPECT_EQ(withUnixLineBreaks(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a\nb\nc\nd"));
    EXPECT_EQ(withUnixLineBreaks(QStringLiteral("a\r\n\r\nb")), QStringLiteral("a\n\nb"));
}

}  // namespace
}  // namespace tools
