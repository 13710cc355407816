/*
 * Reads and writes the stored seal block: a count byte followed by seal records back to back,
 * every byte XORed with kContainerMask. parseContainer unscrambles a copy, checks the count and
 * walks the records with decodeSealAt, which checks each record without expanding pixels;
 * imageData expands one seal later, on demand. buildContainer does the reverse but leaves the
 * bytes unscrambled, so its output must pass through scrambleContainer before parseContainer can
 * read it back.
 */
#include "stampwell/sealdata/SealContainer.h"

#include <new>

#include "stampwell/common/ResultCode.h"
#include "stampwell/sealdata/SealRecord.h"

namespace stampwell {
namespace {

constexpr std::size_t kMinContainerSize = 100;
constexpr int kCountBase = 20;
constexpr int kMaxSeals = 9;

}  // namespace

namespace {

int parseCheckedContainer(std::span<const std::uint8_t> stored, ImageList& images,
                          const platform::Diagnostics& diagnostics) {
    // An empty block returns without printing; a short one prints a diagnostic first.
    if (stored.empty()) return ResultCode::ContainerEmpty;
    if (stored.size() < kMinContainerSize) {
        diagnostics.print("没有找到图片");
        return ResultCode::ContainerTooShort;
    }
    std::vector<std::uint8_t> container(stored.begin(), stored.end());
    // Works on a copy, so the caller's stored bytes stay scrambled.
    scrambleContainer(container);

    // The count byte is read as signed, so 128 and above count as negative.
    const int count = static_cast<std::int8_t>(container[0]) - kCountBase;
    // Example: count byte 23 gives 3 seals; byte 200 reads as -56, gives -76 and is rejected.
    if (count < 1 || count > kMaxSeals) return ResultCode::ContainerCountInvalid;

    // Cleared only once the count is valid, so the earlier rejections leave the caller's list as
    // it was.
    images.clear();
    const std::span<const std::uint8_t> all(container);
    std::size_t offset = 1;
    // Bytes after the declared records are never looked at here.
    for (int i = 0; i < count; ++i) {
        auto seal = decodeSealAt(all.subspan(offset));
        if (!seal) return ResultCode::RecordUndecodable;
        // recordData holds exactly the record's stated size, so the offset lands on the next
        // record.
        offset += seal->recordData.size();
        images.push_back(std::move(*seal));
    }
    return ResultCode::Success;
}

}  // namespace

std::optional<imageStruct> decodeSealAt(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kRecordHeaderSize) return std::nullopt;
    // The last header byte tells the compressed form from the bitmap form.
    const bool isCompressed = bytes[kRecordHeaderSize - 1] == kCompressedRecordMarker;
    auto summary = isCompressed ? inspectCompressedRecord(bytes) : inspectBitmapRecord(bytes);
    if (!summary) return std::nullopt;
    imageStruct seal;
    // The layout check has already made sure the stated size fits within the bytes.
    seal.recordData.assign(bytes.begin(), bytes.begin() + static_cast<long>(summary->recordSize));
    seal.kindName = std::move(summary->kindName);
    seal.dates = summary->dates;
    seal.bmpSize = summary->bmpSize;
    return seal;
}

ByteBuffer imageStruct::imageData() const {
    // A record too short for a header gives an empty buffer, as an undecodable one does.
    if (recordData.size() < kRecordHeaderSize) return {};
    const bool isCompressed = recordData[kRecordHeaderSize - 1] == kCompressedRecordMarker;
    try {
        auto decoded =
            isCompressed ? decodeCompressedRecord(recordData) : decodeBitmapRecord(recordData);
        return decoded ? std::move(decoded->bmp) : ByteBuffer();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

int parseContainer(std::span<const std::uint8_t> stored, ImageList& images,
                   const platform::Diagnostics& diagnostics) {
    // Only allocation failures are caught here; every other result code comes from
    // parseCheckedContainer.
    try {
        return parseCheckedContainer(stored, images, diagnostics);
    } catch (const std::bad_alloc&) {
        // Seals decoded before the failure stay listed, as for a damaged record.
        return ResultCode::RecordUndecodable;
    }
}

std::vector<std::uint8_t> buildContainer(const ImageList& images,
                                         std::span<const std::uint8_t> newRecord) {
    std::vector<std::uint8_t> container;
    const std::size_t count = images.size() + (newRecord.empty() ? 0 : 1);
    // The count is not limited here; two kept seals plus a new record give byte 23.
    container.push_back(static_cast<std::uint8_t>(kCountBase + count));
    for (const auto& image : images) {
        container.insert(container.end(), image.recordData.begin(), image.recordData.end());
    }
    container.insert(container.end(), newRecord.begin(), newRecord.end());
    return container;
}

void scrambleContainer(std::span<std::uint8_t> bytes) {
    for (auto& byte : bytes)
        byte ^= kContainerMask;
}

}  // namespace stampwell
