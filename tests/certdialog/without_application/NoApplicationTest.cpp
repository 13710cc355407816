// A host without a QApplication that registers the dialog chooser anyway: no
// widget can be made, so nothing is shown and nothing chosen.
#include <gtest/gtest.h>

#include "stampwell/certdialog/DialogCertificateChooser.h"

namespace stampwell {
namespace {

TEST(DialogCertificateChooserWithoutApplication, ChoosesNothing) {
    const CertificateChoice choice = dialogCertificateChooser()({"CN=张三", "CN=李四"});
    EXPECT_FALSE(choice.confirmed);
}

}  // namespace
}  // namespace stampwell
