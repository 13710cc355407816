#pragma once

#include <string_view>

namespace stampwell {

// UnsupportedUrl: a URL of another scheme (ftp://, file://, ...). It is never
// written as a file; the upload, which allows only http and https, refuses it.
enum class Destination { LocalPath, HttpUrl, HttpsUrl, UnsupportedUrl };

// What an export's file name names: a URL by its scheme (any case), otherwise
// a local path. A name that starts "scheme://" is a URL even when the scheme
// is one we cannot deliver to, so "ftp://host/x" never becomes the local file
// "ftp:/host/x"; "C:\x" and "http:/x" have no "//" after the colon and stay
// paths. No name lookup is involved.
Destination destinationOf(std::string_view fileName);

}  // namespace stampwell
