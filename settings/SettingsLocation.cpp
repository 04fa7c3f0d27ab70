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
    // Qt fills the six places of its temporary name with letters only, drawn
    // from both cases. A suffix in one case, or a capitalised word, is far
    // more likely a copy the user made and named ("Lumivane.ini.backup",
    // "Lumivane.ini.Backup"); that is left alone, at the price of now and
    // then keeping a real leftover.
    static const QRegularExpression pattern(QStringLiteral("^Lumivane\\.ini\\.[A-Za-z]{6}$"));
    if (!pattern.match(fileName).hasMatch())
        return false;
    const QString suffix = fileName.right(6);
    static const QRegularExpression typedWord(QStringLiteral("^(?:[a-z]{6}|[A-Z]{6}|[A-Z][a-z]{5})$"));
    return !typedWord.match(suffix).hasMatch();
}

}  // namespace Settings
