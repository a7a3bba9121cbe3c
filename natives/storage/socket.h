// Natives of mivo/io/Socket and its destroy function. This machine offers no network
// connection: every native returns 0 at once, so a Socket never opens and moves no byte.
#pragma once

#include "state/types.h"

Var SocketCreate(Var *args);
Var SocketClose(Var *args);
Var SocketIsOpen(Var *args);
Var SocketSetReadTimeout(Var *args);
Var SocketRead(Var *args);
Var SocketWrite(Var *args);

// Called by the object heap for a Socket that is freed or still present at shutdown.
void SocketDestroy(ObjectRef socket);
