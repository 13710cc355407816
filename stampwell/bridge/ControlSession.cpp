/*
 * Serves one page's connection against an automation control: each message is parsed, checked and
 * turned into an IDispatch::Invoke call, whose result and out values become the JSON answer. Two
 * bridge-only methods, uploadImage and exportImgData, move image bytes through a private folder
 * instead of letting the page name local files. exportImg to a local path is confined to the
 * configured export folder. Names are resolved to DISPIDs through the control once and cached, and
 * the private folder is made on first need.
 */
#include "stampwell/bridge/ControlSession.h"

#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "platform/text/TextCodec.h"
#include "stampwell/bridge/Base64.h"
#include "stampwell/bridge/ExportConfinement.h"
#include "stampwell/core/automation/DispatchTable.h"
#include "stampwell/core/export/Destination.h"

namespace stampwell::bridge {
namespace fs = std::filesystem;
using namespace platform::com;
using nlohmann::json;

namespace {

constexpr std::string_view kUploadImage = "uploadImage";
constexpr std::string_view kExportImgData = "exportImgData";
// The result value exportImgData treats as a successful export.
constexpr LONG kSuccess = 1;

// The log outcome is built from the code before the code is moved into the answer.
SessionAnswer failure(const json& id, std::string method, std::string code, std::string message) {
    const std::string outcome = "error=" + code;
    return {errorAnswer({id, std::move(code), std::move(message)}), std::move(method), outcome};
}

// The method's result as JSON: a number, a text, or null for no result or no text.
json resultJson(const VARIANT& value) {
    switch (value.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return nullptr;
        case VT_BSTR:
            if (value.bstrVal == nullptr) return nullptr;
            return bstrToUtf8(value.bstrVal).value_or("");
        default: {
            Variant number;
            if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I8))) return number.llVal;
            return nullptr;
        }
    }
}

// What the log says of a result: the code, or only whether there was a text.
std::string outcomeOf(const json& result, const json& out) {
    // An errorCode out value is logged in preference to the result, and a text result only as
    // "text", so its content never reaches the log.
    if (out.contains("errorCode")) return "result=" + out["errorCode"].dump();
    if (result.is_number()) return "result=" + result.dump();
    if (result.is_string()) return "result=text";
    return "result=null";
}

// The page's arguments as the method's kinds want them; empty with `problem` set otherwise.
std::optional<std::vector<Variant>> inputVariants(const DispatchEntry& entry, const json& args,
                                                  std::string& problem) {
    // IntOut arguments are supplied by the bridge, not the page: for kinds integer, IntOut, text,
    // the page sends exactly two arguments.
    std::vector<DispatchKind> kinds;
    for (const auto kind : entry.arguments) {
        if (kind != DispatchKind::IntOut) kinds.push_back(kind);
    }
    if (kinds.size() != args.size()) {
        problem = std::string(entry.name) + " takes " + std::to_string(kinds.size()) +
                  " argument(s), not " + std::to_string(args.size());
        return std::nullopt;
    }
    std::vector<Variant> inputs;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const json& arg = args[i];
        const std::string which = std::string(entry.name) + " argument " + std::to_string(i + 1);
        if (kinds[i] == DispatchKind::Int) {
            // JSON integers outside the LONG range are refused rather than truncated.
            const bool fits = arg.is_number_integer() &&
                              arg.get<long long>() >= std::numeric_limits<LONG>::min() &&
                              arg.get<long long>() <= std::numeric_limits<LONG>::max();
            if (!fits) {
                problem = which + " must be a 32-bit integer";
                return std::nullopt;
            }
            inputs.push_back(Variant::fromInt(arg.get<LONG>()));
        } else {
            // Text that cannot be converted from UTF-8 is refused with the same message as a
            // non-text.
            auto text = arg.is_string() ? Bstr::fromUtf8(arg.get<std::string>()) : std::nullopt;
            if (!text) {
                problem = which + " must be a text";  // never the value: it may be a PIN
                return std::nullopt;
            }
            // The Variant takes over the string released from the Bstr.
            inputs.push_back(Variant::adoptBstr(text->release()));
        }
    }
    return inputs;
}

// A file extension a seal image may have, else ".img" (the image is read by
// its content, not its name).
std::string imageExtension(const std::string& fileName) {
    // Lowercases ASCII letters only: "Seal.PNG" keeps ".png", while "seal.exe" or a name without
    // an extension gets ".img".
    std::string extension = fs::path(fileName).extension().string();
    for (auto& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* known : {".png", ".jpg", ".jpeg", ".bmp", ".gif", ".tif", ".tiff"}) {
        if (extension == known) return extension;
    }
    return ".img";
}

// A file that cannot be opened reads as empty.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

ControlSession::ControlSession(ComPtr<IDispatch> control,
                               std::optional<std::filesystem::path> exportFolder)
    : control_(std::move(control)), exportFolder_(std::move(exportFolder)) {}

SessionAnswer ControlSession::handle(std::string_view message) {
    auto parsed = parseCallRequest(message);
    // A message that is not a call is logged with method "-".
    if (auto* error = std::get_if<CallError>(&parsed)) {
        const std::string outcome = "error=" + error->code;
        return {errorAnswer(*error), "-", outcome};
    }
    return handleCall(std::get<CallRequest>(parsed));
}

SessionAnswer ControlSession::handleCall(const CallRequest& request) {
    // The bridge-only names are checked before the dispatch table, so they take precedence over
    // any control method of the same name.
    if (request.method == kUploadImage) return uploadImage(request);
    if (request.method == kExportImgData) return exportImgData(request);
    const DispatchEntry* entry = findDispatchEntry(std::string_view(request.method));
    if (entry == nullptr) {
        return failure(request.id, "-", "unknown-method",
                       "the control has no method " + request.method);
    }
    const std::string method(entry->name);
    // Pages may not call setFileName directly; uploadImage reaches it through call() with a path
    // the bridge chose.
    if (entry->dispId == dispid::setFileName) {
        return failure(request.id, method, "refused",
                       "a page may not name local files; send the image with uploadImage");
    }
    // Only a two-argument call with a text destination is inspected here. Other shapes go to
    // call() unchanged, where inputVariants checks them.
    if (entry->dispId == dispid::exportImg && request.args.size() == 2 &&
        request.args[1].is_string()) {
        const std::string destination = request.args[1].get<std::string>();
        // Destinations that are not local paths pass through. A local one is replaced by its
        // confined path, or refused when no folder is set or the path falls outside it.
        if (destinationOf(destination) == Destination::LocalPath) {
            const auto confined =
                exportFolder_ ? confinedExportPath(*exportFolder_, destination) : std::nullopt;
            if (!confined) {
                return failure(request.id, method, "refused",
                               exportFolder_ ? "exportImg may write only below the export folder"
                                             : "no export folder is configured; exportImg may "
                                               "only upload");
            }
            return call(request.id, method, json::array({request.args[0], confined->string()}));
        }
    }
    return call(request.id, method, request.args);
}

SessionAnswer ControlSession::uploadImage(const CallRequest& request) {
    const std::string method(kUploadImage);
    const json& args = request.args;
    if (args.size() != 2 || !args[0].is_string() || !args[1].is_string()) {
        return failure(request.id, method, "arguments",
                       "uploadImage takes a file name and the image bytes in base64");
    }
    const auto bytes = decodeBase64(args[1].get<std::string>());
    if (!bytes) return failure(request.id, method, "arguments", "the image bytes are not base64");
    const PrivateFolder* folder = privateFolder();
    // The fixed name means each upload replaces the previous file in the folder; only the
    // extension comes from the page.
    const std::string name = "upload" + imageExtension(args[0].get<std::string>());
    if (folder == nullptr || !folder->writeFile(name, *bytes)) {
        return failure(request.id, method, "failed", "cannot keep the image in a private file");
    }
    // Logged as uploadImage even though setFileName is what the control ran.
    auto answer = call(request.id, "setFileName", json::array({(folder->path() / name).string()}));
    answer.method = method;
    return answer;
}

SessionAnswer ControlSession::exportImgData(const CallRequest& request) {
    const std::string method(kExportImgData);
    if (request.args.size() != 1 || !request.args[0].is_number_integer()) {
        return failure(request.id, method, "arguments", "exportImgData takes a seal number");
    }
    const PrivateFolder* folder = privateFolder();
    if (folder == nullptr) {
        return failure(request.id, method, "failed", "cannot make a private folder");
    }
    const fs::path file = folder->path() / "export.bmp";
    std::error_code ignored;
    // A stale export file is removed first, so a failed export cannot return an older image.
    fs::remove(file, ignored);
    auto answer = call(request.id, "exportImg", json::array({request.args[0], file.string()}));
    answer.method = method;
    const auto parsed = json::parse(answer.text, nullptr, false);
    // Only a result equal to kSuccess replaces the answer, and its out object then holds only the
    // base64 bitmap. Otherwise exportImg's own answer stands.
    if (parsed.is_object() && parsed.value("result", json()) == kSuccess) {
        answer.text = resultAnswer(request.id, kSuccess, {{"bmp", encodeBase64(readFile(file))}});
    }
    // The file is removed either way, so no exported image stays in the folder.
    fs::remove(file, ignored);
    return answer;
}

// Builds the argument list in the entry's order. Each IntOut position gets a by-reference slot
// into outValues at the same index, and each other position takes the next converted input. It
// then invokes by DISPID and collects the out values by argument name.
SessionAnswer ControlSession::call(const json& id, std::string_view method, const json& args) {
    const DispatchEntry* entry = findDispatchEntry(method);
    const std::string name(entry->name);
    std::string problem;
    auto inputs = inputVariants(*entry, args, problem);
    if (!inputs) return failure(id, name, "arguments", problem);
    const auto dispId = dispIdOf(name);
    if (!dispId) return failure(id, name, "unknown-method", "the control has no method " + name);

    // Sized for every argument, not only the IntOut ones, so a slot's index equals its argument's
    // index.
    std::vector<LONG> outValues(entry->arguments.size(), 0);
    std::vector<VARIANT> arguments;
    std::size_t input = 0;
    for (std::size_t i = 0; i < entry->arguments.size(); ++i) {
        if (entry->arguments[i] == DispatchKind::IntOut) {
            VARIANT slot{};
            slot.vt = VT_I4 | VT_BYREF;
            slot.plVal = &outValues[i];
            arguments.push_back(slot);
        } else {
            arguments.push_back((*inputs)[input++]);
        }
    }
    // Shallow copies: the inputs keep their texts. Automation wants them last first.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    // No named arguments are passed.
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    Variant result;
    EXCEPINFO exception{};
    UINT argumentError = 0;
    const HRESULT hr = control_->Invoke(*dispId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                        &params, &result, &exception, &argumentError);
    // Adopting the exception strings frees them whether the call succeeded or not.
    const Bstr source = Bstr::adopt(exception.bstrSource);
    const Bstr description = Bstr::adopt(exception.bstrDescription);
    const Bstr helpFile = Bstr::adopt(exception.bstrHelpFile);
    if (FAILED(hr)) {
        return failure(id, name, "failed",
                       name + " failed: " + hresultHex(hr) + " (" + hresultMessage(hr) + ")");
    }
    json out = json::object();
    for (std::size_t i = 0; i < entry->arguments.size(); ++i) {
        if (entry->arguments[i] == DispatchKind::IntOut) {
            out[std::string(entry->argumentNames[i])] = outValues[i];
        }
    }
    const json value = resultJson(result);
    return {resultAnswer(id, value, out), name, outcomeOf(value, out)};
}

std::optional<DISPID> ControlSession::dispIdOf(std::string_view method) {
    // dispIds_ is checked first, and only an unknown name goes to GetIDsOfNames. Only a successful
    // lookup is cached, so a failing name is asked about again next time.
    if (const auto known = dispIds_.find(method); known != dispIds_.end()) return known->second;
    auto units = platform::text::utf8ToUtf16(method);
    if (!units) return std::nullopt;
    LPOLESTR names[] = {units->data()};
    DISPID dispId = DISPID_UNKNOWN;
    if (FAILED(control_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispId))) {
        return std::nullopt;
    }
    dispIds_.emplace(std::string(method), dispId);
    return dispId;
}

const PrivateFolder* ControlSession::privateFolder() {
    // A failed creation leaves privateFolder_ empty, so the next call tries again.
    if (!privateFolder_) privateFolder_ = PrivateFolder::create("stampwell-bridge");
    return privateFolder_ ? &*privateFolder_ : nullptr;
}

}  // namespace stampwell::bridge
