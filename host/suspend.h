// Keeping an application in a file between runs (MIVO_SNAPSHOT=FILE): resuming it from the file
// at start-up, writing the file when the user asks to close while the application waits, and
// removing it once the application has ended, when there is nothing left to resume.
#pragma once

#include <string>

#include "host/settings.h"
#include "state/types.h"

// MIVO_SNAPSHOT's file, or "" when it is not set.
std::string snapshotPath();

// Called after VmInit, before the application starts: resumes it from the file when that holds
// a usable snapshot for this application, and returns its main window object (one line on
// standard error says so). Otherwise returns 0 with a fresh VM for VmStartApp; a file that
// cannot be used is named on standard error with the reason.
ObjectRef resumeFromSnapshot(const StartSettings &settings);
// Whether this run was resumed from a snapshot.
bool resumedFromSnapshot();

// The user asked to close while the application waits: writes the file (through a temporary
// file, flushed, then renamed) and returns true; the run then ends without onExit
// (endSuspendedRun). False, with the reason on standard error, when no snapshot could be written
// (or a debugger is attached): the application then ends as without MIVO_SNAPSHOT.
bool suspendToSnapshot(ObjectRef app);
// The page was hidden or left while the application waits: writes the file as suspendToSnapshot
// does and tells the page, which keeps it in the browser's storage; the application goes on.
// A snapshot that cannot be written is reported on standard error, and the page drops the one
// it kept.
void keepSnapshot(ObjectRef app);
// Releases the VM and the archives of a run that was suspended; its status is 0.
int endSuspendedRun();
// The application has ended (its own exit, an error, the end of its input): the file goes,
// unless a debugger is attached (that run had nothing to do with the file).
void dropSnapshot();
