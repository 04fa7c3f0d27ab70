#pragma once
#include <QString>

// Reading and writing Lumivane.ini beside the program.
namespace Settings {

QString settingsPath();

enum class LoadResult {
    Loaded,    // the file was there (readable or not): its fields were read
    FirstRun,  // there is no settings file: first-run values were set
};

// Fills the eight saved variables of Module1 from the file and counts this
// run. With no file it sets the first-run values (run count 1, 5 seconds);
// the first-run dialogs are then up to the caller.
LoadResult LoadSettings();

// Writes the eight saved variables. The file is replaced whole or not at
// all: a new file is written beside it and renamed over it. On failure the
// user is told which file could not be written and why; returns false.
bool SaveSettings();

}  // namespace Settings
