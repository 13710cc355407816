#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace stampwell::bridge {

// The origins the user has approved, one per line in a file of the user's
// alone (0600 in a 0700 folder). Read on every question, so an origin
// forgotten from the command line is refused by a running service at its next
// connection.
class ApprovalStore {
public:
    explicit ApprovalStore(std::filesystem::path file);

    bool isApproved(const std::string& origin) const;
    // False when the file cannot be written.
    bool approve(const std::string& origin);
    bool forget(const std::string& origin);
    std::set<std::string> approved() const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::set<std::string> read() const;
    bool write(const std::set<std::string>& origins) const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
};

}  // namespace stampwell::bridge
