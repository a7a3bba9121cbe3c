// Natives of mivo/io/Socket on a machine without connections. Their two hidden slots keep the
// zero value of a fresh object.
#include "natives/storage/socket.h"

Var SocketCreate(Var *) {
    return 0;
}
Var SocketClose(Var *) {
    return 0;
}
Var SocketIsOpen(Var *) {
    return 0;
}
Var SocketSetReadTimeout(Var *) {
    return 0;
}
Var SocketRead(Var *) {
    return 0;
}
Var SocketWrite(Var *) {
    return 0;
}

void SocketDestroy(ObjectRef) {}
