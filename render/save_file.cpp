#include "save_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <string_view>

#include "output_file.h"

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

bool WriteSvg(QIODevice& device, const QSize& size, const QString& title,
              const std::function<void(QPainter&)>& paint) {
    QSvgGenerator generator;
    generator.setOutputDevice(&device);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(title);
    QPainter painter;
    if (!painter.begin(&generator)) {
        return false;
    }
    paint(painter);
    return painter.end();
}

}  // namespace orlimar
