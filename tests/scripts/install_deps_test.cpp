// scripts/install-deps against the QML the program loads: each module that a
// page of ours imports, and each one that Qt's own file dialog loads, must
// come from a Debian package the script installs by name. A module that is
// missing on a user's machine ends the program when its page or dialog opens.
#include "support/qt_printers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString kSource = QStringLiteral(QUORVEL_SOURCE_DIR);

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The names in the script's `packages=( … )` list.
QSet<QString> scriptPackages(const QString& script)
{
    const QRegularExpression list(QStringLiteral(R"(packages=\(([^)]*)\))"));
    const QRegularExpressionMatch match = list.match(script);
    QSet<QString> names;
    if (!match.hasMatch())
        return names;
    for (QString line : match.captured(1).split(QLatin1Char('\n'))) {
        line = line.section(QLatin1Char('#'), 0, 0);
        for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            names.insert(word);
    }
    return names;
}

// The modules `import` lines name (relative folders and our own modules left out).
QSet<QString> importsOf(const QString& text)
{
    static const QRegularExpression line(QStringLiteral(R"(^\s*import\s+([A-Za-z_][A-Za-z0-9_.]*))"),
                                         QRegularExpression::MultilineOption);
    QSet<QString> modules;
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const QString module = it.next().captured(1);
        if (!module.startsWith(QLatin1String("Quorvel")))
            modules.insert(module);
    }
    return modules;
}

QSet<QString> importsBelow(const QString& folder)
{
    QSet<QString> modules;
    QDirIterator files(folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        modules.unite(importsOf(readAll(files.next())));
    return modules;
}

QString qmlRoot()
{
    return QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
}

// The qmldir of an installed module, or nothing.
QString qmldirOf(const QString& module)
{
    const QString path = qmlRoot() + QLatin1Char('/') + QString(module).replace(QLatin1Char('.'), QLatin1Char('/'))
                         + QStringLiteral("/qmldir");
    return QFile::exists(path) ? path : QString();
}

// Installed file → the package that installed it, from dpkg's own lists.
const QHash<QString, QString>& installedQmldirs()
{
    static const QHash<QString, QString> owners = [] {
        QHash<QString, QString> map;
        QDirIterator lists(QStringLiteral("/var/lib/dpkg/info"), {QStringLiteral("*.list")}, QDir::Files);
        while (lists.hasNext()) {
            const QString list = lists.next();
            QString package = QFileInfo(list).completeBaseName();
            package = package.section(QLatin1Char(':'), 0, 0);
            for (const QString& file : readAll(list).split(QLatin1Char('\n'))) {
                if (file.endsWith(QLatin1String("/qmldir")))
                    map.insert(QFileInfo(file).canonicalFilePath(), package);
            }
        }
        return map;
    }();
    return owners;
}

// What is wrong with each module: not installed, or from a package the script does not name.
QStringList problems(const QSet<QString>& modules, const QSet<QString>& packages)
{
    QStringList found;
    for (const QString& module : modules) {
        const QString qmldir = qmldirOf(module);
        if (qmldir.isEmpty()) {
            found << module + QStringLiteral(": not installed here");
            continue;
        }
        const QString owner = installedQmldirs().value(QFileInfo(qmldir).canonicalFilePath());
        if (owner.isEmpty())
            found << module + QStringLiteral(": no package owns ") + qmldir;
        else if (!packages.contains(owner))
            found << module + QStringLiteral(": its package ") + owner + QStringLiteral(" is not in scripts/install-deps");
    }
    found.sort();
    return found;
}

} // namespace

TEST(InstallDeps, ProvidesEveryModuleThePagesImport)
{
    const QSet<QString> packages = scriptPackages(readAll(kSource + QStringLiteral("/scripts/install-deps")));
    ASSERT_FALSE(packages.isEmpty());
    QSet<QString> modules;
    for (const char* folder : {"app", "host", "plugins"})
        modules.unite(importsBelow(kSource + QLatin1Char('/') + QLatin1String(folder)));
    ASSERT_TRUE(modules.contains(QStringLiteral("QtQuick.Dialogs")));
    EXPECT_EQ(problems(modules, packages), QStringList());
}

// Qt's own file dialog (the chooser wherever no desktop chooser is reached)
// loads QML of its own; what that imports must be installed too.
TEST(InstallDeps, ProvidesEveryModuleQtsOwnFileDialogLoads)
{
    const QSet<QString> packages = scriptPackages(readAll(kSource + QStringLiteral("/scripts/install-deps")));
    const QString impl = qmlRoot() + QStringLiteral("/QtQuick/Dialogs/quickimpl/qml");
    ASSERT_TRUE(QDir(impl).exists()) << impl.toStdString();
    const QSet<QString> modules = importsBelow(impl);
    ASSERT_TRUE(modules.contains(QStringLiteral("Qt.labs.folderlistmodel")));
    EXPECT_EQ(problems(modules, packages), QStringList());
}

// The check itself: a module from a package the script leaves out is named.
TEST(InstallDeps, NamesAModuleWhosePackageTheScriptLeavesOut)
{
    QSet<QString> packages = scriptPackages(readAll(kSource + QStringLiteral("/scripts/install-deps")));
    ASSERT_TRUE(packages.remove(QStringLiteral("qml6-module-qtquick-layouts")));
    const QStringList found = problems({QStringLiteral("QtQuick.Layouts")}, packages);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].contains(QLatin1String("qml6-module-qtquick-layouts")));
    EXPECT_EQ(problems({QStringLiteral("Qt.labs.nosuchmodule")}, packages),
              QStringList{QStringLiteral("Qt.labs.nosuchmodule: not installed here")});
}
