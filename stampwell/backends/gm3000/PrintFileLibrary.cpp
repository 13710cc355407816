/*
 * Loads the GM3000 print-file module by name and looks up its seven entry points into a
 * PrintFileLibrary. A library is answered only when every entry point was found; otherwise the
 * answer is empty.
 */
#include "stampwell/backends/gm3000/PrintFileLibrary.h"

namespace stampwell {

std::optional<PrintFileLibrary> PrintFileLibrary::load() {
    auto module = platform::DynamicLibrary::load(kModuleName);
    if (!module) return std::nullopt;
    PrintFileLibrary library(std::move(*module));
    // The lookups go through the module that library now owns, so the pointers found belong to the
    // object that is returned.
    const auto& m = library.library_;
    library.connectKey_ = m.function<ConnectKey>("HD_ConnectKey");
    library.createFile_ = m.function<HandleCall>("HD_CreateFile");
    library.readPrintFile_ = m.function<ReadPrintFile>("HD_ReadPrintFile");
    library.writePrintFile_ = m.function<WritePrintFile>("HD_WritePrintFile");
    library.deletePrintFile_ = m.function<HandleCall>("HD_DeletePrintFile");
    library.getKeyFreeSize_ = m.function<GetKeyFreeSize>("HD_GetKeyFreeSize");
    // The library's own spelling of this export.
    library.disconnectKey_ = m.function<HandleCall>("HD_DisConncetKey");
    // The inline wrappers call each pointer with no null check, so a module that lacks any one
    // export is refused as a whole.
    const bool complete = library.connectKey_ && library.createFile_ && library.readPrintFile_ &&
                          library.writePrintFile_ && library.deletePrintFile_ &&
                          library.getKeyFreeSize_ && library.disconnectKey_;
    if (!complete) return std::nullopt;
    return library;
}

}  // namespace stampwell
