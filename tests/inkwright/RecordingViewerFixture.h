/*
 * Builds a TMainForm bound through QuillanDLL to the recording viewer library, or to nothing, and
 * exposes the viewer's journal of calls. The constructor loads the library itself first, then
 * creates the binding and the form, records the two panels' window ids and queries the journal
 * from the viewer; the destructor drops the journal before the form. calls rewrites those ids in
 * each entry to panel names, and takeCalls also clears the journal.
 */
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/inkwright/recording/IRecordingJournal.h"
#include "tools/inkwright/MainFrm.h"

namespace inkwright::testing {

// The folder holding the recording viewer as libQuillan.so.
inline QString recordingViewerFolder() {
    return QFileInfo(QStringLiteral(RECORDING_QUILLAN_FILE)).absolutePath() + QLatin1Char('/');
}

// A main form bound to the recording viewer (or to nothing), with the viewer's
// journal at hand.
class RecordingViewerFixture {
public:
    // Members start in declaration order, so keepLoaded_ loads the library before quillan_ and
    // form_ are built.
    explicit RecordingViewerFixture(bool withViewer = true, PdfFileChoosers choosers = {})
        : keepLoaded_(platform::DynamicLibrary::loadFile(RECORDING_QUILLAN_FILE)),
          quillan_(
              QuillanFolders{withViewer ? recordingViewerFolder() : emptyFolder(), emptyFolder()}),
          form_(std::make_unique<TMainForm>(quillan_, std::move(choosers))) {
        // Taken now: a closed form gives its panels new windows.
        client_ = "#" + std::to_string(form_->pnlClient->winId());
        strip_ = "#" + std::to_string(form_->pnlPdf->winId());
        // With no viewer bound, journal_ stays empty and bound() is false.
        if (quillan_.viewer() != nullptr) {
            quillan_.viewer()->QueryInterface(IRecordingJournal::iid, journal_.putVoid());
        }
    }
    ~RecordingViewerFixture() {
        // The journal goes first, then the form; quillan_ and then keepLoaded_ are destroyed
        // afterwards in reverse declaration order, so the library is dropped last.
        journal_.reset();
        form_.reset();
    }

    TMainForm& form() { return *form_; }
    QuillanDLL& quillan() { return quillan_; }
    // Only valid when bound() is true.
    IRecordingJournal& journal() { return *journal_.get(); }
    bool bound() const { return static_cast<bool>(journal_); }

    // The calls so far, with the panels' windows by name.
    std::vector<std::string> calls() {
        std::vector<std::string> named;
        if (!journal_) return named;
        for (const std::string& entry : journal_->entries()) {
            std::string out;
            std::size_t from = 0;
            // Splits at single spaces; from may equal the size, so a trailing empty token is kept.
            // For "ResizeView #123" with client_ "#123" the result is "ResizeView pnlClient".
            while (from <= entry.size()) {
                std::size_t to = entry.find(' ', from);
                if (to == std::string::npos) to = entry.size();
                std::string token = entry.substr(from, to - from);
                if (token == client_) token = "pnlClient";
                if (token == strip_) token = "pnlPdf";
                out += (out.empty() ? "" : " ") + token;
                from = to + 1;
            }
            named.push_back(out);
        }
        return named;
    }
    std::vector<std::string> takeCalls() {
        auto taken = calls();
        if (journal_) journal_->clear();
        return taken;
    }

private:
    // A folder under the temporary directory that is never created, so no library is found there.
    static QString emptyFolder() { return QDir::tempPath() + QStringLiteral("/no-such-folder/"); }

    std::optional<platform::DynamicLibrary> keepLoaded_;
    QuillanDLL quillan_;
    std::unique_ptr<TMainForm> form_;
    platform::com::ComPtr<IRecordingJournal> journal_;
    std::string client_;
    std::string strip_;
};

// The six trusted roots, as recorded.
inline std::vector<std::string> trustedRootCalls() {
    return {"ClearTrustedRoots",
            "AddTrustedRoot \"Public Trust Root CA\"",
            "AddTrustedRoot \"Public Trust CA-2\"",
            "AddTrustedRoot \"Public Trust CA-1\"",
            "AddTrustedRoot \"BJCA\"",
            "AddTrustedRoot \"RootCA\"",
            "AddTrustedRoot \"RSARootCA\""};
}

}  // namespace inkwright::testing
