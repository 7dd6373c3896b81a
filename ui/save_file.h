#pragma once
// Writing a file whole or not at all: the content goes to a temporary file beside the target, which
// replaces the target only when everything was written.

#include <functional>

#include <QString>

class QIODevice;
class QImage;

namespace orlimar {

// write returns false when it could not produce the content. Returns an empty string on success,
// otherwise a message naming the file and the reason; the target is then untouched.
QString SaveFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write);

// An image as a PNG file, whole or not at all; the result as above.
QString SaveImagePng(const QImage& image, const QString& path);

}  // namespace orlimar
