#pragma once
// One small interface over every picture the program draws -- the population chart, the regime
// map, the sensitivity and convergence charts, the orbit diagram, the basins chart -- so that its
// image, its PNG and its SVG are made in one place. The window, the chart exporter and the tests
// ask a picture for them; a new kind of picture is its content, the function that paints it, and
// a ContentPicture<> naming the two.
//
// A picture paints itself from the painter's origin within Size(); clipping is the painter's.

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;
class QPainter;

namespace orlimar {

class Picture {
  public:
    virtual ~Picture() = default;

    virtual QSize Size() const = 0;
    // An SVG's title.
    virtual QString Title() const = 0;
    virtual void Paint(QPainter& painter) const = 0;

    // The picture as an image, painted on white.
    virtual QImage Image() const;
};

// The picture encoded to `device`; false when it could not be written. The SVG is well-formed XML
// whatever the texts (see save_file.h).
bool WritePicturePng(const Picture& picture, QIODevice& device);
bool WritePictureSvg(const Picture& picture, QIODevice& device);
bool WritePicture(const Picture& picture, bool svg, QIODevice& device);

// The picture put in place at `path` whole or not at all; "" or the reason it was not.
QString SavePicture(const Picture& picture, bool svg, const QString& path);

// The picture of a content that carries its own Size and Title and is painted by `PaintContent`.
// It refers to the content, which must outlive it.
template <class Content, void (*PaintContent)(const Content&, QPainter&)>
class ContentPicture final : public Picture {
  public:
    explicit ContentPicture(const Content& content) : content_(content) {}

    QSize Size() const override { return content_.Size; }
    QString Title() const override { return content_.Title; }
    void Paint(QPainter& painter) const override { PaintContent(content_, painter); }

  private:
    const Content& content_;
};

}  // namespace orlimar
