#pragma once
#include <QString>

// Reading and writing Lumivane.ini.
namespace Settings {

// Where the file is: beside a program that runs from a folder of the
// user's, in ~/.config/lumivane/ for an installed one (SettingsLocation.h).
QString settingsPath();

// The bin folder that the build installs the program into.
QString installBindir();

enum class LoadResult {
    Loaded,    // the file was there (readable or not): its fields were read
    FirstRun,  // there is no settings file: first-run values were set
};

// Fills the eight saved variables of Module1 from the file and counts this
// run. With no file it sets the first-run values (run count 1, 5 seconds);
// the first-run dialogs are then up to the caller.
LoadResult LoadSettings();

// Writes the eight saved variables. The file is replaced whole or not at
// all: a new file is written beside it and renamed over it; only where the
// folder refuses that but the file itself may be written is it written in
// place. Its folders are made private to the user when they are missing.
// On failure the user is told which file could not be written and why;
// returns false.
bool SaveSettings();

}  // namespace Settings
