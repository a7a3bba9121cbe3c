// Natives of mivo/fx/Sound: tones on the speaker (the tone device of platform/system/tone.h).
#pragma once

#include "state/types.h"

Var SoundTone(Var *args);
Var SoundBeep(Var *args);
