#pragma once
// The window's saves: the content is produced in memory first, then written through the same
// whole-or-nothing output file as the headless runner's (see output_file.h): a temporary file
// beside the target that replaces it only when every byte was written, synced and closed.

#include <functional>

#include <QString>

class QIODevice;
class QImage;
class QPainter;
class QSize;

namespace orlimar {

// write returns false when it could not produce the content. Returns an empty string on success,
// otherwise a message naming the file and the reason ("No space left on device"); the target is
// then untouched and no temporary file is left.
QString SaveFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write);

// An image as a PNG file, whole or not at all; the result as above.
QString SaveImagePng(const QImage& image, const QString& path);

// A picture of `size` pixels on white, drawn by `paint` from the painter's origin.
QImage PaintImage(const QSize& size, const std::function<void(QPainter&)>& paint);

// A picture of `size` pixels, drawn by `paint` from the painter's origin, as SVG to `device`:
// well-formed XML whatever the texts, `title` and every text drawn escaped, characters XML cannot
// hold (control characters but tab and line ends) left out. Returns false when it could not be
// written.
bool WriteSvg(QIODevice& device, const QSize& size, const QString& title,
              const std::function<void(QPainter&)>& paint);

}  // namespace orlimar
