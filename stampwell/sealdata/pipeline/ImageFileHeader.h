#pragma once

#include <istream>
#include <optional>
#include <string>

namespace stampwell {

enum class ImageFileFormat { Png, Jpeg, Bmp, Other };

// Width and height as a header declares them, before any pixel is decoded.
struct DeclaredSize {
    long long width = 0;
    long long height = 0;
};

// What an image file says about itself without being decoded.
struct ImageFileHeader {
    ImageFileFormat format = ImageFileFormat::Other;
    std::optional<DeclaredSize> size;  // PNG, JPEG and BMP, when positive
    // PNG and JPEG: the end marker (IEND chunk, EOI) is there. The decoders
    // turn a cut-off file into part of an image without failing.
    bool complete = true;
};

// The format by its signature, the declared size and, for PNG and JPEG, a walk
// over the chunks or markers up to the end marker. Reads no more than that
// walk needs and allocates nothing in proportion to the file.
ImageFileHeader readImageFileHeader(std::istream& in);

// Why the path is no regular file (links followed): a FIFO, a folder, a
// device, or no file at all. Nothing for a regular file. Found by stat, not
// open: opening a FIFO waits for a writer.
std::optional<std::string> whyNotARegularFile(const std::string& path);

// The end marker a format must have, for messages: "IEND chunk" or "EOI marker".
const char* endMarkerName(ImageFileFormat format);

}  // namespace stampwell
