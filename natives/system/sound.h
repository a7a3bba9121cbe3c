// Natives of mivo/fx/Sound: tones on the speaker (the tone device of platform/system/tone.h).
#pragma once

#include "engine/types.h"

Var SoundTone(Var *args);
Var SoundBeep(Var *args);
