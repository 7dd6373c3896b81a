#pragma once
// What the exporter's pictures share, so that a regime map and a sensitivity chart look like one
// program's: the font, the inks and the heading -- a bold title over a grey caption line, both
// centred, sized for an 800 x 600 picture and scaled with it.

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

class QPainter;

namespace orlimar {

inline constexpr QColor PictureInk{40, 40, 40};
inline constexpr QColor PictureCaptionInk{80, 80, 80};

// Lengths are given for an 800 x 600 picture; this is what they are multiplied by for `size`.
double PictureScale(QSize size);

// DejaVu Sans (or the sans-serif font at hand) of `pixels` pixels, at least 8.
QFont PictureFont(double pixels, bool bold = false);

// The title and the caption line at the top of a picture of `size`, elided to fit.
void DrawPictureHeading(QPainter& painter, QSize size, const QString& title,
                        const QString& caption);

}  // namespace orlimar
