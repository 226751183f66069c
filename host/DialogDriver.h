// How the host's own windows (lookup, calendar, phrases, calculator, help)
// are shown. Normally modal to their owner with the dialog's own event loop;
// tests and the offscreen run install a driver that works the dialog the way
// a user would and answers its result, so that nothing waits for a person.
#pragma once

#include <cstdint>
#include <functional>

class QDialog;
class QWidget;

using TDialogDriver = std::function<int(QDialog& dialog)>;

// Installs driver (empty: exec()); answers the previous one.
TDialogDriver SetDialogDriver(TDialogDriver driver);
// Shows dialog through the installed driver, modal to owner's window (the
// whole application without an owner), placed on it and inside the screen;
// answers its result (Rejected when the dialog was freed meanwhile, which
// only a heap-made dialog survives: see TPopup). The owner's window has the
// keyboard again afterwards.
int RunDialog(QDialog& dialog, QWidget* owner);

// The top-level window of a visual-layer window handle, so that a window
// opened for a program is modal to that program's form; null when the
// handle names no window of this process.
QWidget* OwnerWindow(intptr_t handle);
