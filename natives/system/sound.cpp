// Natives of mivo/fx/Sound. Each call blocks the VM for the tone's length and leaves the
// speaker silent when it returns.
#include "natives/system/sound.h"

#include "platform/system/tone.h"

// args[0]: frequency in hertz, args[1]: duration in milliseconds.
Var SoundTone(Var *args) {
    tonePlay(args[0], args[1]);
    return 0;
}

Var SoundBeep(Var *) {
    tonePlay(440, 200);
    return 0;
}
