/*
 * Prepares dialog text: it cuts text to the task dialog's unit limit and either deletes line
 * breaks or turns each kind of break into one line feed.
 */
#include "tools/common/DialogText.h"

namespace tools {

QString boundedTaskDialogText(const QString& text) {
    if (text.size() <= kTaskDialogTextUnits) return text;
    qsizetype length = kTaskDialogTextUnits;
    // A cut right after a high surrogate would strand its low half, so the pair goes whole: a high
    // surrogate at index 1023 leaves 1023 units.
    if (text.at(length - 1).isHighSurrogate()) --length;
    return text.left(length);
}

QString withoutLineBreaks(const QString& text) {
    QString joined = text;
    joined.remove(QChar(u'\n'));
    joined.remove(QChar(u'\r'));
    return joined;
}

QString withUnixLineBreaks(const QString& text) {
    QString normalised = text;
    // The CR LF pairs go first; otherwise their carriage returns would become a second line feed.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QChar(u'\r'), QChar(u'\n'));
    return normalised;
}

}  // namespace tools
