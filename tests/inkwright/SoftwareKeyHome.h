#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/inkwright/ScopedEnvironment.h"

namespace inkwright::testing {

// A software key on SoftHSM2 in a home of its own, made and filled by the
// built stampwell program, which the stand-in viewer then finds on the PATH.
// The environment stays set while it lives.
class SoftwareKeyHome {
public:
    SoftwareKeyHome() {
        environment_.set("STAMPWELL_HOME", home_.path().toUtf8());
        environment_.set("STAMPWELL_PIN", "123456");
        environment_.set("STAMPWELL_SO_PIN", "12345678");
        // The program finds its own token configuration and modules from here.
        for (const char* name : {"SOFTHSM2_CONF", "STAMPWELL_LIBRARIES", "STAMPWELL_VKEY_DIR",
                                 "STAMPWELL_LIBRARY_PATH"})
            environment_.unset(name);
        environment_.set("PATH", QByteArray(STAMPWELL_BINARY_DIR "/bin:") + qgetenv("PATH"));
    }

    bool valid() const { return home_.isValid(); }
    QString file(const QString& name) const { return home_.filePath(name); }

    // Runs stampwell with these arguments; its error output when it fails,
    // else empty.
    QString run(const QStringList& arguments) const {
        QProcess stampwell;
        stampwell.setProcessChannelMode(QProcess::MergedChannels);
        stampwell.setStandardInputFile(QProcess::nullDevice());
        stampwell.start(QStringLiteral(STAMPWELL_BINARY_DIR "/bin/stampwell"), arguments);
        if (!stampwell.waitForFinished(-1)) return stampwell.errorString();
        const QString output = QString::fromUtf8(stampwell.readAll());
        if (stampwell.exitStatus() != QProcess::NormalExit || stampwell.exitCode() != 0)
            return QStringLiteral("stampwell %1: %2").arg(arguments.join(' '), output);
        return {};
    }

private:
    QTemporaryDir home_;
    ScopedEnvironment environment_;
};

}  // namespace inkwright::testing
