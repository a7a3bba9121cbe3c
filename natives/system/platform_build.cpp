// Compiles the host platform layer of platform/system (line reader, bounded sleep, WAV writer,
// tone device) into the machine's core library, beside the system natives that use it.
#include "platform/system/line_reader.cpp"
#include "platform/system/sleep.cpp"
#include "platform/system/tone.cpp"
#include "platform/system/wav_writer.cpp"
