#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stampwell/backends/IKeyOperator.h"
#include "stampwell/backends/KeyRoutes.h"

namespace stampwell::testing {

// An in-memory key for control tests that need a device but not a vendor:
// stores the container as given, hands it back on read, and can be told to
// fail or to report a small free size.
class MemoryKey final : public IKeyOperator {
public:
    std::optional<std::vector<std::uint8_t>> stored;  // as written (scrambled)
    // Further blocks handed to the reader after the stored one, as a token
    // with other data objects does.
    std::vector<std::vector<std::uint8_t>> alsoHanded;
    int freeSize = 1 << 20;
    int writeResult = 1;  // anything but 1 makes writes fail without storing
    int readResult = 1;   // anything but 1 makes reads fail, with the blocks still handed over
    std::optional<int> freeSizeFailure;  // a code makes the free-size query fail
    int loginResult = 1;
    int writes = 0;
    // Keys of one name share their lock; unnamed ones each have their own.
    std::string name;

    Status open() override { return {}; }
    Status login(const char*) override { return Status::fromCode(loginResult); }
    Status close() override { return {}; }
    Status deleteData() override {
        stored.reset();
        return {};
    }
    KeyRead readData() override {
        KeyRead read;
        read.status = Status::fromCode(readResult);
        if (stored) read.blocks.push_back(StoredBlock::wholeKey(*stored));
        for (const auto& block : alsoHanded)
            read.blocks.push_back(StoredBlock::wholeKey(block));
        return read;
    }
    Status writeData(std::span<const std::uint8_t> container) override {
        ++writes;
        if (writeResult != 1) return Status::fromCode(writeResult);
        stored.emplace(container.begin(), container.end());
        return {};
    }
    Expected<int> getFreeSize() override {
        if (freeSizeFailure) return Failure(*freeSizeFailure);
        return freeSize;
    }
    std::optional<std::string> getSerialNumber() override { return std::string(); }
    std::optional<std::string> getModel() override { return std::string(); }
    Status loadLibrary() override { return {}; }
    Status unloadLibrary() override { return {}; }
    std::string identity() const override { return name.empty() ? IKeyOperator::identity() : name; }
};

// Routes as the real middleware's, but `kind` served by a new Route object,
// which `made` points at once the control exists (the control owns it).
template <typename Route>
RouteFactory standInRoute(int kind, Route*& made) {
    return
        [kind, &made](const KeyKindInfo& info, RouteParts parts) -> std::unique_ptr<IKeyOperator> {
            if (info.number != kind) return makeRoute(info, parts);
            auto route = std::make_unique<Route>();
            made = route.get();
            return route;
        };
}

}  // namespace stampwell::testing
