// Feeds plain (unscrambled) containers to the reader; whatever it lists must
// survive being written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/diag/Diagnostics.h"
#include "stampwell/sealdata/SealContainer.h"
#include "stampwell/sealdata/SealRecord.h"

namespace {

bool sameSeals(const stampwell::ImageList& a, const stampwell::ImageList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].imageData() != b[i].imageData() || a[i].recordData != b[i].recordData ||
            a[i].kindName != b[i].kindName || !(a[i].dates == b[i].dates))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::Diagnostics quiet([](std::string_view) {}, [](std::string_view) {});
    std::vector<std::uint8_t> stored(data, data + size);
    stampwell::scrambleContainer(stored);

    stampwell::ImageList images;
    const int result = stampwell::parseContainer(stored, images, quiet);
    if (result == 1 && images.empty()) __builtin_trap();
    if (images.empty()) return 0;

    // A listed seal was only checked; decoding its pixels later must succeed
    // and give the size the check announced.
    for (const auto& image : images) {
        const auto bmp = image.imageData();
        if (bmp.empty() || bmp.size() != image.bmpSize) __builtin_trap();
    }

    // The seals listed are whole records: rebuilt, they read back the same.
    std::vector<std::uint8_t> rebuilt = stampwell::buildContainer(images);
    stampwell::scrambleContainer(rebuilt);
    stampwell::ImageList reread;
    if (stampwell::parseContainer(rebuilt, reread, quiet) != 1 || !sameSeals(images, reread))
        __builtin_trap();

    // Re-dating keeps every record readable.
    for (auto& image : images) {
        if (!stampwell::writeRecordDates(image.recordData, image.dates)) __builtin_trap();
    }
    std::vector<std::uint8_t> redated = stampwell::buildContainer(images);
    stampwell::scrambleContainer(redated);
    if (stampwell::parseContainer(redated, reread, quiet) != 1 || reread.size() != images.size())
        __builtin_trap();
    return 0;
}
