#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace quorvel {

// What a page's picture chooser needs before it opens. It offers only the
// picture formats an installed image plug-in can read, and it says which QML
// modules Qt's own file dialog loads are missing here: opening that dialog
// without them ends the program, so the page logs the gap instead.
class PictureChooser : public QObject {
    Q_OBJECT
    // In the user's language: "Bilder (*.png *.jpg …)".
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY nameFiltersChanged)
    // Where the chooser starts: the user's pictures, else the home folder.
    Q_PROPERTY(QUrl picturesFolder READ picturesFolder CONSTANT)
    // The modules checked before opening; Qt's own dialog's by default.
    Q_PROPERTY(QStringList requiredModules READ requiredModules WRITE setRequiredModules NOTIFY requiredModulesChanged)

public:
    explicit PictureChooser(QObject* parent = nullptr);

    // Suffixes of the picture formats offered that a plug-in here can read.
    static QStringList readableSuffixes();
    QStringList nameFilters() const;
    static QUrl picturesFolder();

    static QStringList defaultRequiredModules();
    const QStringList& requiredModules() const { return m_requiredModules; }
    void setRequiredModules(const QStringList& modules);

    // Empty when every required module loads in this object's engine;
    // otherwise what is missing, for the log.
    Q_INVOKABLE QString missingModules() const;

Q_SIGNALS:
    void requiredModulesChanged();
    void nameFiltersChanged();

private:
    QStringList m_requiredModules;
};

} // namespace quorvel
