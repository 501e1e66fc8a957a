/*
 * Implements a helper that gives a QML photo file dialog its filter and start folder, and checks
 * that the QML modules the dialog imports can be loaded. The filters are rebuilt on every read
 * from the formats the image plug-ins can decode, so they follow whichever plug-ins are present.
 */
#include "shared/widgets/picture_chooser.h"

#include "l10n/translator.h"

#include <QDir>
#include <QHash>
#include <QStandardPaths>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>

namespace quorvel {

PictureChooser::PictureChooser(QObject* parent) : QObject(parent), m_requiredModules(defaultRequiredModules())
{
    // The filter label is translated, so a change of locale announces nameFilters again.
    connect(&Translator::instance(), &Translator::localeChanged, this, &PictureChooser::nameFiltersChanged);
}

QStringList PictureChooser::readableSuffixes()
{
    // Photo formats only, in this order; each offered only when a plug-in
    // can decode it (HEIC and AVIF usually cannot).
    static const QList<QPair<QByteArray, QStringList>> kPhotoFormats{
        {"png", {QStringLiteral("png")}},
        {"jpeg", {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {"webp", {QStringLiteral("webp")}},
        {"bmp", {QStringLiteral("bmp")}},
        {"gif", {QStringLiteral("gif")}},
        {"tiff", {QStringLiteral("tif"), QStringLiteral("tiff")}},
        {"heic", {QStringLiteral("heic")}},
        {"heif", {QStringLiteral("heif")}},
        {"avif", {QStringLiteral("avif")}},
    };
    // The table's order, not the plug-ins' order, sets the order of the suffixes: with only png
    // and jpeg readable, the result is png, jpg, jpeg.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList suffixes;
    for (const auto& [format, names] : kPhotoFormats) {
        if (readable.contains(format))
            suffixes << names;
    }
    return suffixes;
}

QStringList PictureChooser::nameFilters() const
{
    QStringList globs;
    for (const QString& suffix : readableSuffixes())
        globs << QStringLiteral("*.") + suffix;
    // All globs go into one translated label, so the dialog offers a single filter such as *.png
    // *.jpg *.jpeg.
    return {quorvel::trParams(QStringLiteral("picture_chooser_images"),
                              {{QStringLiteral("formats"), globs.join(QLatin1Char(' '))}})};
}

QUrl PictureChooser::picturesFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The home folder is used when the platform reports no pictures folder or that folder does not
    // exist.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

QStringList PictureChooser::defaultRequiredModules()
{
    // What Qt's own file dialog imports (besides QtQuick and the controls
    // every page has): its implementation and the folder model it lists.
    return {QStringLiteral("QtQuick.Dialogs.quickimpl"), QStringLiteral("Qt.labs.folderlistmodel"),
            QStringLiteral("QtQuick.Layouts")};
}

void PictureChooser::setRequiredModules(const QStringList& modules)
{
    if (modules == m_requiredModules)
        return;
    m_requiredModules = modules;
    Q_EMIT requiredModulesChanged();
}

QString PictureChooser::missingModules() const
{
    // Without an engine no probe can run, so a non-empty text is returned, the same outcome as a
    // missing module.
    QQmlEngine* engine = qmlEngine(this);
    if (!engine)
        return QStringLiteral("no QML engine");
    // Installed modules do not come and go while the program runs.
    static QHash<QString, bool> known;
    QStringList missing;
    for (const QString& module : m_requiredModules) {
        auto found = known.constFind(module);
        if (found == known.constEnd()) {
            // Compiling a tiny document that only imports the module reports an error when the
            // import cannot be resolved. The answer is cached in the function-wide hash, which all
            // instances share.
            QQmlComponent probe(engine);
            probe.setData("import QtQml\nimport " + module.toUtf8() + "\nQtObject {}\n", QUrl());
            found = known.insert(module, !probe.isError());
        }
        if (!*found)
            missing << module;
    }
    // An empty string means every module loaded. Otherwise the missing names are listed, for
    // example "missing QML module Qt.labs.folderlistmodel, QtQuick.Layouts".
    return missing.isEmpty() ? QString() : QStringLiteral("missing QML module ") + missing.join(QStringLiteral(", "));
}

} // namespace quorvel

#include "moc_picture_chooser.cpp"
