#include "emulators/quillan/SealImages.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>

namespace quillan {

namespace {
constexpr int kCommandTimeoutMs = 30000;
}

QImage firstSealOfKey() {
    QString program = QStandardPaths::findExecutable(QStringLiteral("stampwell"),
                                                     {QCoreApplication::applicationDirPath()});
    if (program.isEmpty()) program = QStandardPaths::findExecutable(QStringLiteral("stampwell"));
    if (program.isEmpty()) return {};
    QTemporaryDir folder;
    if (!folder.isValid()) return {};
    const QString bitmap = folder.filePath(QStringLiteral("seal.bmp"));
    QProcess command;
    command.start(program, {QStringLiteral("export"), QStringLiteral("1"), bitmap});
    if (!command.waitForFinished(kCommandTimeoutMs) ||
        command.exitStatus() != QProcess::NormalExit || command.exitCode() != 0) {
        command.kill();
        return {};
    }
    return withoutWhiteBackground(QImage(bitmap));
}

QImage chooseSealImage(QWidget* parent) {
    QString file = qEnvironmentVariable("QUILLAN_IMAGE_FILE");
    if (file.isEmpty()) {
        file = QFileDialog::getOpenFileName(parent, QStringLiteral("选择签章图片"), QString(),
                                            QStringLiteral("图片 (*.png *.bmp *.jpg *.jpeg)"));
    }
    if (file.isEmpty()) return {};
    return withoutWhiteBackground(QImage(file));
}

QImage withoutWhiteBackground(QImage image) {
    if (image.isNull()) return image;
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int low = std::min({qRed(line[x]), qGreen(line[x]), qBlue(line[x])});
            const int high = std::max({qRed(line[x]), qGreen(line[x]), qBlue(line[x])});
            if (low > 200 && high - low < 40) line[x] = 0;
        }
    }
    return image;
}

}  // namespace quillan
