// Natives of mivo/io/SerialPort on a machine without serial ports. Their two hidden slots keep
// the zero value of a fresh object.
#include "natives/storage/serial_port.h"

Var SerialPortCreate(Var *) {
    return 0;
}
Var SerialPortClose(Var *) {
    return 0;
}
Var SerialPortIsOpen(Var *) {
    return 0;
}
Var SerialPortSetReadTimeout(Var *) {
    return 0;
}
Var SerialPortReadCheck(Var *) {
    return 0;
}
Var SerialPortSetFlowControl(Var *) {
    return 0;
}
Var SerialPortRead(Var *) {
    return 0;
}
Var SerialPortWrite(Var *) {
    return 0;
}

void SerialPortDestroy(ObjectRef) {}
