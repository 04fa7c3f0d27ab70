#include "settings/SettingsLocation.h"

#include <QDir>
#include <QRegularExpression>

namespace Settings {
namespace {

const QString kFileName = QStringLiteral("Lumivane.ini");

bool sameFolder(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && QDir::cleanPath(a) == QDir::cleanPath(b);
}

}  // namespace

QString configHome(const QString &xdgConfigHome, const QString &home)
{
    if (QDir::isAbsolutePath(xdgConfigHome))
        return QDir::cleanPath(xdgConfigHome);
    return QDir::cleanPath(home + QStringLiteral("/.config"));
}

QString settingsFilePath(const SettingsPlaceFacts &facts)
{
    const bool installed = sameFolder(facts.programFolder, facts.installBindir);
    if (facts.programFolderWritable && !installed)
        return QDir::cleanPath(facts.programFolder + QLatin1Char('/') + kFileName);
    return configHome(facts.xdgConfigHome, facts.home) + QStringLiteral("/lumivane/") + kFileName;
}

bool isLeftoverSaveName(const QString &fileName)
{
    // Qt fills the six places of its temporary name with letters only.
    static const QRegularExpression pattern(QStringLiteral("^Lumivane\\.ini\\.[A-Za-z]{6}$"));
    return pattern.match(fileName).hasMatch();
}

}  // namespace Settings
