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

// DejaVu Sans of `pixels` pixels, at least 8: named, so that a picture is drawn alike whatever
// other fonts a machine has (the sans-serif font at hand only where DejaVu Sans is missing).
QFont PictureFont(double pixels, bool bold = false);

// `text` without what draws nothing: control characters and noncharacters. Left in, each would be
// looked up in the other installed fonts and split the text where one claims it.
QString VisibleText(const QString& text);

// The title and the caption line at the top of a picture of `size`, elided to fit.
void DrawPictureHeading(QPainter& painter, QSize size, const QString& title,
                        const QString& caption);

}  // namespace orlimar
