#pragma once
#include <QString>

// Where Lumivane.ini lives. A copy of the program in a folder of the user's
// (the build tree, a portable copy) keeps the file beside itself, as it
// always has. An installed program, or one in a folder the user cannot
// write, keeps it in the user's configuration folder instead: /usr/bin is
// shared by every user, so even root must not write there.
namespace Settings {

struct SettingsPlaceFacts {
    QString programFolder;       // the folder that holds the program file
    QString installBindir;       // the bin folder the build installs into (may be empty)
    bool programFolderWritable = false;  // the user may create files in programFolder
    QString xdgConfigHome;       // $XDG_CONFIG_HOME as it stands (may be empty or relative)
    QString home;                // the user's home folder
};

// The full path of the settings file for these facts.
QString settingsFilePath(const SettingsPlaceFacts &facts);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, ~/.config otherwise (a relative value is to be ignored).
QString configHome(const QString &xdgConfigHome, const QString &home);

// True for a name the safe save gives its temporary file ("Lumivane.ini."
// and six letters), which a save that was killed half-way leaves behind.
bool isLeftoverSaveName(const QString &fileName);

}  // namespace Settings
