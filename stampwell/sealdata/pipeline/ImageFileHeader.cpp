#include "stampwell/sealdata/pipeline/ImageFileHeader.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace stampwell {
namespace {

// Buffered reading and seeking over a stream of known length, so a walk over
// a large file reads only what it looks at.
class ByteReader {
public:
    explicit ByteReader(std::istream& in) : in_(in), buffer_(64 * 1024) {
        in_.clear();
        in_.seekg(0, std::ios::end);
        const std::streamoff end = in_.tellg();
        length_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        in_.seekg(0, std::ios::beg);
    }

    // The next byte, or -1 at the end.
    int get() {
        if (pos_ == end_ && !refill()) return -1;
        return buffer_[pos_++];
    }

    // Bytes big-endian (or little-endian); nothing when the input ends first.
    std::optional<std::uint64_t> number(int bytes, bool bigEndian = true) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const int byte = get();
            if (byte < 0) return std::nullopt;
            value = bigEndian ? value << 8 | static_cast<std::uint64_t>(byte)
                              : value | static_cast<std::uint64_t>(byte) << (8 * i);
        }
        return value;
    }

    // False when the input ends before n more bytes.
    bool skip(std::uint64_t n) { return seekTo(offset() + n); }

    // False when the input ends before that offset.
    bool seekTo(std::uint64_t target) {
        if (target > length_) return false;
        if (target >= start_ && target <= start_ + end_) {
            pos_ = static_cast<std::size_t>(target - start_);
            return true;
        }
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(target), std::ios::beg);
        start_ = target;
        pos_ = end_ = 0;
        return static_cast<bool>(in_);
    }

    // Consumes everything up to and including the next 0xFF byte; false at the end.
    bool skipPastFF() {
        for (;;) {
            if (pos_ == end_ && !refill()) return false;
            const void* found = std::memchr(buffer_.data() + pos_, 0xFF, end_ - pos_);
            if (found != nullptr) {
                pos_ = static_cast<std::size_t>(static_cast<const unsigned char*>(found) -
                                                buffer_.data()) +
                       1;
                return true;
            }
            pos_ = end_;
        }
    }

private:
    std::uint64_t offset() const { return start_ + pos_; }

    bool refill() {
        start_ += end_;
        pos_ = end_ = 0;
        if (!in_) return false;
        in_.read(reinterpret_cast<char*>(buffer_.data()),
                 static_cast<std::streamsize>(buffer_.size()));
        end_ = static_cast<std::size_t>(in_.gcount());
        return end_ > 0;
    }

    std::istream& in_;
    std::vector<unsigned char> buffer_;
    std::uint64_t length_ = 0;
    std::uint64_t start_ = 0;  // file offset of buffer_[0]
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

std::optional<DeclaredSize> positive(long long width, long long height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    return DeclaredSize{width, height};
}

// Chunks are length, type, data, CRC. The first must be IHDR (width and
// height first in it); the file is complete once the IEND chunk is whole.
void walkPng(ByteReader& in, ImageFileHeader& header) {
    header.complete = false;
    bool first = true;
    for (;;) {
        const auto length = in.number(4);
        const auto type = in.number(4);
        if (!length || !type) return;
        // A length over 2^31 - 1 is no PNG: the decoder refuses it itself.
        if (*length > 0x7fffffff) {
            header.complete = true;
            return;
        }
        std::uint64_t rest = *length + 4;
        if (first && *type == 0x49484452 && *length >= 8) {  // IHDR
            const auto width = in.number(4);
            const auto height = in.number(4);
            if (!width || !height) return;
            header.size = positive(static_cast<long long>(*width), static_cast<long long>(*height));
            rest -= 8;
        }
        first = false;
        if (!in.skip(rest)) return;
        if (*type == 0x49454E44) {  // IEND
            header.complete = true;
            return;
        }
    }
}

bool isStartOfFrame(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The next marker: bytes that are no marker (entropy-coded data, stuffed 0xFF
// 0x00, restart markers, fill bytes) are passed over. -1 at the end.
int nextJpegMarker(ByteReader& in) {
    for (;;) {
        if (!in.skipPastFF()) return -1;
        int marker = in.get();
        while (marker == 0xFF)
            marker = in.get();
        if (marker < 0) return -1;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        return marker;
    }
}

// Segments are skipped by their length, so an EOI inside one (an embedded
// thumbnail's) is not taken for the file's own.
void walkJpeg(ByteReader& in, ImageFileHeader& header) {
    header.complete = false;
    for (;;) {
        const int marker = nextJpegMarker(in);
        if (marker < 0) return;
        if (marker == 0xD9) {
            header.complete = true;
            return;
        }
        const auto length = in.number(2);
        if (!length) return;
        if (*length < 2) {
            // Damaged rather than cut short: the decoder says so itself.
            header.complete = true;
            return;
        }
        std::uint64_t rest = *length - 2;
        if (!header.size && isStartOfFrame(marker) && rest >= 5) {
            const auto precision = in.number(1);
            const auto height = in.number(2);
            const auto width = in.number(2);
            if (!precision || !height || !width) return;
            header.size = positive(static_cast<long long>(*width), static_cast<long long>(*height));
            rest -= 5;
        }
        if (!in.skip(rest)) return;
    }
}

// File header (14 bytes), then the info header: its size, then width and
// height, 16-bit in the old 12-byte form, else 32-bit signed (a negative
// height is a top-down image).
void readBmp(ByteReader& in, ImageFileHeader& header) {
    if (!in.seekTo(14)) return;
    const auto infoSize = in.number(4, false);
    if (!infoSize) return;
    if (*infoSize == 12) {
        const auto width = in.number(2, false);
        const auto height = in.number(2, false);
        if (width && height)
            header.size = positive(static_cast<long long>(*width), static_cast<long long>(*height));
        return;
    }
    const auto width = in.number(4, false);
    const auto height = in.number(4, false);
    if (!width || !height) return;
    const auto signedWidth = static_cast<long long>(static_cast<std::int32_t>(*width));
    const auto signedHeight = static_cast<long long>(static_cast<std::int32_t>(*height));
    header.size = positive(signedWidth, signedHeight < 0 ? -signedHeight : signedHeight);
}

}  // namespace

ImageFileHeader readImageFileHeader(std::istream& in) {
    ImageFileHeader header;
    ByteReader reader(in);
    std::array<int, 8> signature{};
    for (int& byte : signature)
        byte = reader.get();
    constexpr std::array<int, 8> kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (signature == kPng) {
        header.format = ImageFileFormat::Png;
        walkPng(reader, header);
    } else if (signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF) {
        header.format = ImageFileFormat::Jpeg;
        reader.seekTo(2);
        walkJpeg(reader, header);
    } else if (signature[0] == 'B' && signature[1] == 'M') {
        header.format = ImageFileFormat::Bmp;
        readBmp(reader, header);
    }
    return header;
}

std::optional<std::string> whyNotARegularFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::string(std::strerror(errno));
    if (S_ISREG(status.st_mode)) return std::nullopt;
    if (S_ISFIFO(status.st_mode)) return std::string("it is a FIFO, not a regular file");
    if (S_ISDIR(status.st_mode)) return std::string("it is a folder, not a regular file");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return std::string("it is a device, not a regular file");
    if (S_ISSOCK(status.st_mode)) return std::string("it is a socket, not a regular file");
    return std::string("it is not a regular file");
}

const char* endMarkerName(ImageFileFormat format) {
    return format == ImageFileFormat::Png ? "IEND chunk" : "EOI marker";
}

}  // namespace stampwell
