/*
 * Gives the pictures their common scale, font and heading. DrawPictureHeading filters both texts
 * through VisibleText, then measures each line in the font just set, before eliding it to the
 * width.
 */
#include "render/picture_style.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orlimar {

double PictureScale(QSize size) {
    // The smaller ratio wins, so a wide picture's text does not outgrow its height: 1600 x 600
    // gives min(2, 1) = 1.
    return std::min(size.width() / 800.0, size.height() / 600.0);
}

QFont PictureFont(double pixels, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(8, static_cast<int>(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

QString VisibleText(const QString& text) {
    QString visible;
    visible.reserve(text.size());
    for (const QChar ch : text) {
        // Line breaks and tabs are control characters too, so "a", a line break and "b" come out
        // as "ab" on one line.
        if (ch.category() != QChar::Other_Control && !ch.isNonCharacter()) {
            visible.append(ch);
        }
    }
    return visible;
}

void DrawPictureHeading(QPainter& painter, QSize size, const QString& givenTitle,
                        const QString& givenCaption) {
    const QString title = VisibleText(givenTitle);
    const QString caption = VisibleText(givenCaption);
    const double scale = PictureScale(size);
    const auto px = [scale](double base) {
        return std::max(1, static_cast<int>(std::lround(base * scale)));
    };
    const int width = size.width();
    painter.setPen(PictureInk);
    painter.setFont(PictureFont(24 * scale, true));
    const QFontMetrics titleMetrics(painter.font());
    const int margin = px(10);
    painter.drawText(QRect(margin, px(12), width - 2 * margin, titleMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop,
                     titleMetrics.elidedText(title, Qt::ElideRight, width - 2 * margin));
    painter.setFont(PictureFont(16 * scale));
    const QFontMetrics captionMetrics(painter.font());
    painter.setPen(PictureCaptionInk);
    painter.drawText(
        QRect(margin, px(14) + titleMetrics.height(), width - 2 * margin, captionMetrics.height()),
        Qt::AlignHCenter | Qt::AlignTop,
        captionMetrics.elidedText(caption, Qt::ElideRight, width - 2 * margin));
}

}  // namespace orlimar
