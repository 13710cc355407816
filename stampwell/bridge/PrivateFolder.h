#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace stampwell::bridge {

// A temporary folder only this user can enter (0700), removed with its
// content when the owner goes.
class PrivateFolder {
public:
    static std::optional<PrivateFolder> create(std::string_view prefix);
    ~PrivateFolder();
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Replaces `name` in the folder with `bytes`, made 0600 and never through a link.
    bool writeFile(std::string_view name, std::string_view bytes) const;

private:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    void removeAll();
    std::filesystem::path path_;
};

}  // namespace stampwell::bridge
