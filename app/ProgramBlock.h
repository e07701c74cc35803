#pragma once
// The program block: creates the fifteen forms in their order, wires what the links layer
// calls in the windows, runs the start-up step. Shared by both programs and the tests.

#include <QString>

// The first step of every program, before anything is written: a write past the file-size
// limit (ulimit -f) is refused and reported like a full disk instead of ending the program,
// and the spreadsheet work folders that killed runs left behind are removed.
void PrepareProcess();
// Creates the forms (the application object must exist). AppDir ends with a separator.
void CreateForms(const QString& AppDir);
// The start-up step: the main window's FormActivate (settings and set-up files; one that
// cannot be read is reported and the program starts without it), then the capture's sample
// count brought into range.
void ActivateForms();
// Destroys them in reverse order, running the main window's destroy step.
void DestroyForms();
// The whole program: forms, start-up step, message loop. Returns the exit code.
int RunProgram(const QString& AppDir);
