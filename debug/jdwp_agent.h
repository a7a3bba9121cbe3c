// The debug agent: with MIVO_JDWP set, the VM listens for a Java debugger (jdb, an IDE) and
// serves its session. Without the setting none of this opens a socket or costs anything.
#pragma once

// Reads MIVO_JDWP and, when it is set, opens the listening socket. False (with one line on
// standard error) when the setting is wrong or its address cannot be had: the start fails.
bool jdwpListen();

// Once the VM's areas exist: with suspend=y waits for the debugger, greets it and serves its
// commands until it resumes the VM; with suspend=n takes a debugger that is already waiting.
void jdwpAttach();

// Serves what the debugger sent (and, when it suspended the VM, waits until it resumes): the
// interpreter's stop poll calls it while the application runs (`inInterpreter`), and the event
// loop while it waits for events. Cheap when no debugger is attached.
void jdwpPoll(bool inInterpreter);

// Whether MIVO_JDWP is in force for this run.
bool jdwpEnabled();

// The end of the run, after the VM's memory is released: VM_DEATH to the debugger, and the
// sockets closed.
void jdwpEnd();
