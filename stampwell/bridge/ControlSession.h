#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/Com.h"
#include "stampwell/bridge/CallProtocol.h"
#include "stampwell/bridge/ConnectionSession.h"
#include "stampwell/bridge/PrivateFolder.h"

namespace stampwell::bridge {

// One page's control: the page's JSON calls become IDispatch calls by name on
// it, in the order they come. Lives and is used on one thread, as the
// apartment-threaded control wants.
//
// Beyond the control's methods, two made for pages: uploadImage(fileName,
// base64) writes the bytes to a private temporary file and calls setFileName
// with it (fileName gives only the extension); exportImgData(number) answers
// exportImg's result and the seal's BMP bytes as out.bmp (base64). A page may
// not name local files to setFileName, and exportImg writes only below the
// configured export folder, or uploads.
class ControlSession final : public ConnectionSession {
public:
    ControlSession(platform::com::ComPtr<platform::com::IDispatch> control,
                   std::optional<std::filesystem::path> exportFolder);

    SessionAnswer handle(std::string_view message) override;

private:
    SessionAnswer handleCall(const CallRequest& request);
    SessionAnswer uploadImage(const CallRequest& request);
    SessionAnswer exportImgData(const CallRequest& request);
    // Calls a method of the control by name; the answer carries its result and out-values.
    SessionAnswer call(const nlohmann::json& id, std::string_view method,
                       const nlohmann::json& args);
    std::optional<platform::com::DISPID> dispIdOf(std::string_view method);
    const PrivateFolder* privateFolder();

    platform::com::ComPtr<platform::com::IDispatch> control_;
    std::optional<std::filesystem::path> exportFolder_;
    std::optional<PrivateFolder> privateFolder_;  // made on first upload or export
    std::map<std::string, platform::com::DISPID, std::less<>> dispIds_;
};

}  // namespace stampwell::bridge
