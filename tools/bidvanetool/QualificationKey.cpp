/*
 * Reads the key through a read-only QSettings over the per-user INI file, so nothing is written
 * back.
 */
#include "tools/bidvanetool/QualificationKey.h"

#include <QSettings>

namespace tools::bidvanetool {

QString QualKey() {
    // Built anew on each call, so an edited INI file counts from the next lookup on.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                             QStringLiteral("Stampwell"), QStringLiteral("BidvaneTool"));
    return settings.value(QStringLiteral("QualKey"), QString::fromLatin1(kDefaultQualKey))
        .toString();
}

}  // namespace tools::bidvanetool
