// parseContainer on a full key: nine seals of 256 x 256 pixels, as the key
// stores them (scrambled). Reading checks every record but decodes no pixels.
//
// Decoding one record to its BMP against its floor, to compare side by side:
// BM_DecodeBitmapRecord / BM_TableExpansionFloor (a byte-to-eight-pixels table
// written into a ready buffer) and BM_DecodeCompressedRecord / BM_InflateFloor
// (zlib's uncompress into a ready buffer).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/diag/Diagnostics.h"
#include "stampwell/sealdata/SealContainer.h"
#include "stampwell/sealdata/SealRecord.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every size below follows from this side: 256 x 256 pixels at 3 bytes each gives 196608 pixel
// bytes after the 54-byte header, and each 768-byte row is already a multiple of 4.
constexpr int kSide = 256;
constexpr stampwell::BgrColour kWhite{255, 255, 255};
constexpr stampwell::BgrColour kRed{20, 30, 210};

// A seal-like picture: a red ring on white, 24-bit BMP without row padding.
Bytes sealBmp() {
    const std::size_t pixelBytes = std::size_t{kSide} * kSide * 3;
    Bytes bmp(54 + pixelBytes, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The header fields hold the pixel offset (54), info header size (40), width and height in
    // little-endian (256 is stored as 0x00 then 0x01), one plane and 24 bits per pixel.
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = kSide & 0xFF;
    bmp[19] = kSide >> 8;
    bmp[22] = kSide & 0xFF;
    bmp[23] = kSide >> 8;
    bmp[26] = 1;
    bmp[28] = 24;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kSide / 2, dy = y - kSide / 2;
            const int r2 = dx * dx + dy * dy;
            // A pixel is red on the ring between radii 100 and 120 or on every 17th diagonal. For
            // example (128, 18) has r2 = 12100 and (0, 0) has (x + y) % 17 == 0.
            const bool ring = r2 > 100 * 100 && r2 < 120 * 120;
            const auto& c = ring || (x + y) % 17 == 0 ? kRed : kWhite;
            Bytes::iterator at = bmp.begin() + 54 + (y * kSide + x) * 3;
            at[0] = c.blue;
            at[1] = c.green;
            at[2] = c.red;
        }
    }
    return bmp;
}

// All nine images share one record, and the container is scrambled after building, so parsing
// measures the stored form of the key.
Bytes nineSealContainer(bool compressedForm) {
    const Bytes bmp = sealBmp();
    const stampwell::SealDates dates{2024, 1, 1, 2026, 12, 31, 2024, 1, 1};
    stampwell::ImageList images(9);
    for (auto& image : images) {
        image.recordData =
            *(compressedForm ? stampwell::encodeCompressedRecord(bmp, "公章", dates)
                             : stampwell::encodeBitmapRecord(bmp, kRed, kWhite, "公章", dates));
    }
    Bytes container = stampwell::buildContainer(images);
    stampwell::scrambleContainer(container);
    return container;
}

void parseNineSeals(benchmark::State& state, bool compressedForm) {
    const Bytes stored = nineSealContainer(compressedForm);
    // The diagnostics discard every message, so logging does not enter the timing.
    const platform::Diagnostics quiet([](std::string_view) {}, [](std::string_view) {});
    stampwell::ImageList images;
    for (auto _ : state) {
        // A result other than 1 or any count but nine stops the run with an error rather than
        // timing a failure.
        if (stampwell::parseContainer(stored, images, quiet) != 1 || images.size() != 9) {
            state.SkipWithError("container did not parse");
            break;
        }
        benchmark::DoNotOptimize(images.data());
    }
    // Throughput counts the whole stored container on each iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stored.size()));
    state.counters["container_bytes"] = static_cast<double>(stored.size());
}

void BM_ParseContainerBitmap(benchmark::State& state) {
    parseNineSeals(state, false);
}
void BM_ParseContainerCompressed(benchmark::State& state) {
    parseNineSeals(state, true);
}

const stampwell::SealDates kDates{2024, 1, 1, 2026, 12, 31, 2024, 1, 1};

void BM_DecodeBitmapRecord(benchmark::State& state) {
    const Bytes record = *stampwell::encodeBitmapRecord(sealBmp(), kRed, kWhite, "公章", kDates);
    for (auto _ : state) {
        auto decoded = stampwell::decodeBitmapRecord(record);
        benchmark::DoNotOptimize(decoded->bmp.data());
    }
}

// The least a bitmap decode can do: the 120-byte header skipped, each stored
// byte looked up as eight BGR pixels and copied into a buffer that exists.
void BM_TableExpansionFloor(benchmark::State& state) {
    const Bytes record = *stampwell::encodeBitmapRecord(sealBmp(), kRed, kWhite, "公章", kDates);
    // Each byte expands most significant bit first into eight BGR pixels, set bits red. For
    // example 0x80 gives one red pixel then seven white.
    std::array<std::array<std::uint8_t, 24>, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            const auto& c = (byte >> (7 - bit)) & 1U ? kRed : kWhite;
            table[byte][bit * 3] = c.blue;
            table[byte][bit * 3 + 1] = c.green;
            table[byte][bit * 3 + 2] = c.red;
        }
    // Each stored byte past the 120-byte header becomes 24 output bytes, so the buffer is sized
    // once, outside the timed loop.
    Bytes bmp(54 + (record.size() - 120) * 24);
    for (auto _ : state) {
        // The record's first 54 bytes stand in for the header copy, so that copy is part of the
        // timed work.
        std::memcpy(bmp.data(), record.data(), 54);
        std::uint8_t* out = bmp.data() + 54;
        for (std::size_t i = 120; i < record.size(); ++i, out += 24)
            std::memcpy(out, table[record[i]].data(), 24);
        // ClobberMemory with DoNotOptimize keeps the copies into the buffer from being removed as
        // unused.
        benchmark::DoNotOptimize(bmp.data());
        benchmark::ClobberMemory();
    }
}

void BM_DecodeCompressedRecord(benchmark::State& state) {
    const Bytes record = *stampwell::encodeCompressedRecord(sealBmp(), "公章", kDates);
    for (auto _ : state) {
        auto decoded = stampwell::decodeCompressedRecord(record);
        benchmark::DoNotOptimize(decoded->bmp.data());
    }
}

void BM_InflateFloor(benchmark::State& state) {
    const Bytes bmp = sealBmp();
    const Bytes record = *stampwell::encodeCompressedRecord(bmp, "公章", kDates);
    // The output buffer is as large as the original BMP, which is the most the stream should
    // inflate to.
    Bytes out(bmp.size());
    for (auto _ : state) {
        // The length is reset on each pass because uncompress writes back the number of bytes it
        // produced.
        uLongf length = static_cast<uLongf>(out.size());
        // The zlib stream is taken to begin right after the record's 120-byte header.
        uncompress(out.data(), &length, record.data() + 120,
                   static_cast<uLong>(record.size() - 120));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_ParseContainerBitmap);
BENCHMARK(BM_ParseContainerCompressed);
BENCHMARK(BM_DecodeBitmapRecord);
BENCHMARK(BM_TableExpansionFloor);
BENCHMARK(BM_DecodeCompressedRecord);
BENCHMARK(BM_InflateFloor);
