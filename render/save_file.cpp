#include "render/save_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <string_view>

#include "store/output_file.h"

namespace orlimar {

QString SaveFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write) {
    const auto failure = [&path](const QString& reason) {
        return QStringLiteral("Could not write \"%1\": %2")
            .arg(QDir::toNativeSeparators(path), reason);
    };
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    if (!write(buffer)) {
        return failure(QStringLiteral("the content could not be produced"));
    }
    try {
        OutputFile file(QFile::encodeName(path).toStdString());
        file.Write(std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
        file.Commit();
    } catch (const OutputFileError& error) {
        return failure(QString::fromLocal8Bit(error.Reason()));
    }
    return {};
}

QString SaveImagePng(const QImage& image, const QString& path) {
    return SaveFileAtomically(path,
                              [&image](QIODevice& device) { return image.save(&device, "PNG"); });
}

namespace {

// Stands for the title while Qt writes the file: letters and digits only, so that it comes out
// the same whether or not this version of Qt escapes the title.
constexpr char kTitlePlaceholder[] = "orlimar0title0placeholder0b7e3c91";

// Drops what XML 1.0 cannot hold: the C0 controls other than tab, line feed and carriage return
// (Qt writes them into <text> as they are), and U+FFFE and U+FFFF. In UTF-8 every byte of a
// multi-byte character is 0x80 or above, so a byte below 0x20 is always such a control.
QByteArray XmlCharactersOnly(const QByteArray& utf8) {
    QByteArray kept;
    kept.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            continue;
        }
        if (byte == 0xEF && i + 2 < utf8.size() &&
            static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
            i += 2;  // U+FFFE or U+FFFF
            continue;
        }
        kept.append(utf8[i]);
    }
    return kept;
}

}  // namespace

QImage PaintImage(const QSize& size, const std::function<void(QPainter&)>& paint) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    return image;
}

bool WriteSvg(QIODevice& device, const QSize& size, const QString& title,
              const std::function<void(QPainter&)>& paint) {
    QByteArray svg;
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(QString::fromLatin1(kTitlePlaceholder));
    QPainter painter;
    if (!painter.begin(&generator)) {
        return false;
    }
    paint(painter);
    if (!painter.end()) {
        return false;
    }
    // Qt writes the title into <title> unescaped; text drawn into <text> it escapes, all but
    // control characters. Whatever the text, the file is well-formed XML.
    svg.replace(QByteArray("<title>") + kTitlePlaceholder + "</title>",
                "<title>" + title.toHtmlEscaped().toUtf8() + "</title>");
    const QByteArray xml = XmlCharactersOnly(svg);
    return device.write(xml) == xml.size();
}

}  // namespace orlimar
