/*
 * Writes through a QSaveFile and turns a failure at opening, producing or committing into a
 * message for the caller.
 */
#include "save_file.h"

#include <QDir>
#include <QImage>
#include <QSaveFile>

namespace orlimar {

QString SaveFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write) {
    const auto failure = [&path](const QString& reason) {
        return QStringLiteral("Could not write \"%1\": %2")
            .arg(QDir::toNativeSeparators(path), reason);
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return failure(file.errorString());
    }
    if (!write(file)) {
        // Gives up the temporary file, so the target keeps its old content.
        file.cancelWriting();
        return failure(file.error() != QFileDevice::NoError
                           ? file.errorString()
                           : QStringLiteral("the content could not be produced"));
    }
    // Only here does the new content replace the target, so a failed commit must be reported too.
    if (!file.commit()) {
        return failure(file.errorString());
    }
    return {};
}

QString SaveImagePng(const QImage& image, const QString& path) {
    return SaveFileAtomically(path,
                              [&image](QIODevice& device) { return image.save(&device, "PNG"); });
}

}  // namespace orlimar
