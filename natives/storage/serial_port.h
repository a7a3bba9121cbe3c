// Natives of mivo/io/SerialPort and its destroy function. This machine offers no serial port:
// every native returns 0 at once, so a SerialPort never opens and moves no byte.
#pragma once

#include "state/types.h"

Var SerialPortCreate(Var *args);
Var SerialPortClose(Var *args);
Var SerialPortIsOpen(Var *args);
Var SerialPortSetReadTimeout(Var *args);
Var SerialPortReadCheck(Var *args);
Var SerialPortSetFlowControl(Var *args);
Var SerialPortRead(Var *args);
Var SerialPortWrite(Var *args);

// Called by the object heap for a SerialPort that is freed or still present at shutdown.
void SerialPortDestroy(ObjectRef port);
