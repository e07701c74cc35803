#pragma once
// The settings file LuADC.cfg in the program: the record (links/SettingsRecord) collected
// for the writer and applied after the reader (the format is workbench/Settings). The
// globals are taken here; the options, ADC, ENOB, switch-test and sweep windows each
// collect and apply their own fields (CollectSettings, ApplySettings).

#include <QString>

#include "workbench/Settings.h"

// The current state of the globals and of the windows that exist.
SettingsRecord CollectSettings();
// Applies the first R.Groups groups to the globals, then to each window, each value as its
// line says.
void ApplySettings(const SettingsRecord& R);

// SaveConfig and LoadConfig of the main window. Save writes the file whole or not at all;
// Load writes a missing file first, then reads and applies it, forces the bridge link kind
// around the chip description load and locks the options window's port lists. Both throw
// InOutError on failure; a Load that fails (a file that cannot be created or read, a
// number that does not parse) first applies the settings a new file would hold, as a first
// run does, chip description included.
void SaveSettingsFile(const QString& FileName);
void LoadSettingsFile(const QString& FileName);
