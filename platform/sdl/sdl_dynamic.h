// SDL2 loaded on first use. Programs that never open a window or an audio device start without
// loading SDL2 and the dozens of libraries it pulls in, which would cost more than the whole
// start of the VM. Include this header instead of <SDL2/SDL.h>: the SDL calls used in this
// project then go through the table filled by dlopen, and are valid once sdlLoad() returned true.
#pragma once

#include <SDL2/SDL.h>

#define MIVO_SDL_FUNCTIONS(X)     \
    X(SDL_ClearQueuedAudio)       \
    X(SDL_CloseAudioDevice)       \
    X(SDL_CreateRenderer)         \
    X(SDL_CreateTexture)          \
    X(SDL_CreateWindow)           \
    X(SDL_DestroyRenderer)        \
    X(SDL_DestroyTexture)         \
    X(SDL_DestroyWindow)          \
    X(SDL_FilterEvents)           \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetError)               \
    X(SDL_GetModState)            \
    X(SDL_GetQueuedAudioSize)     \
    X(SDL_GetRendererOutputSize)  \
    X(SDL_InitSubSystem)          \
    X(SDL_OpenAudioDevice)        \
    X(SDL_PauseAudioDevice)       \
    X(SDL_PollEvent)              \
    X(SDL_PumpEvents)             \
    X(SDL_QueueAudio)             \
    X(SDL_Quit)                   \
    X(SDL_QuitSubSystem)          \
    X(SDL_RenderClear)            \
    X(SDL_RenderCopy)             \
    X(SDL_RenderPresent)          \
    X(SDL_RenderReadPixels)       \
    X(SDL_RenderSetIntegerScale)  \
    X(SDL_RenderSetLogicalSize)   \
    X(SDL_SetHint)                \
    X(SDL_SetRenderDrawColor)     \
    X(SDL_SetWindowSize)          \
    X(SDL_ShowCursor)             \
    X(SDL_ShowWindow)             \
    X(SDL_StartTextInput)         \
    X(SDL_UpdateTexture)          \
    X(SDL_WaitEvent)              \
    X(SDL_WaitEventTimeout)       \
    X(SDL_WasInit)

struct SdlApi {
#define MIVO_SDL_POINTER(name) decltype(&::name) name;
    MIVO_SDL_FUNCTIONS(MIVO_SDL_POINTER)
#undef MIVO_SDL_POINTER
};

extern SdlApi sdlApi;

// Loads SDL2 once; false (with the reason on stderr the first time) when it is not installed.
bool sdlLoad();

// From here on the SDL names used in this project call through the table (the loader itself
// defines MIVO_SDL_NO_REDIRECT to name the real functions).
#ifndef MIVO_SDL_NO_REDIRECT
#define SDL_ClearQueuedAudio (sdlApi.SDL_ClearQueuedAudio)
#define SDL_CloseAudioDevice (sdlApi.SDL_CloseAudioDevice)
#define SDL_CreateRenderer (sdlApi.SDL_CreateRenderer)
#define SDL_CreateTexture (sdlApi.SDL_CreateTexture)
#define SDL_CreateWindow (sdlApi.SDL_CreateWindow)
#define SDL_DestroyRenderer (sdlApi.SDL_DestroyRenderer)
#define SDL_DestroyTexture (sdlApi.SDL_DestroyTexture)
#define SDL_DestroyWindow (sdlApi.SDL_DestroyWindow)
#define SDL_FilterEvents (sdlApi.SDL_FilterEvents)
#define SDL_GetDisplayUsableBounds (sdlApi.SDL_GetDisplayUsableBounds)
#define SDL_GetError (sdlApi.SDL_GetError)
#define SDL_GetModState (sdlApi.SDL_GetModState)
#define SDL_GetQueuedAudioSize (sdlApi.SDL_GetQueuedAudioSize)
#define SDL_GetRendererOutputSize (sdlApi.SDL_GetRendererOutputSize)
#define SDL_InitSubSystem (sdlApi.SDL_InitSubSystem)
#define SDL_OpenAudioDevice (sdlApi.SDL_OpenAudioDevice)
#define SDL_PauseAudioDevice (sdlApi.SDL_PauseAudioDevice)
#define SDL_PollEvent (sdlApi.SDL_PollEvent)
#define SDL_PumpEvents (sdlApi.SDL_PumpEvents)
#define SDL_QueueAudio (sdlApi.SDL_QueueAudio)
#define SDL_Quit (sdlApi.SDL_Quit)
#define SDL_QuitSubSystem (sdlApi.SDL_QuitSubSystem)
#define SDL_RenderClear (sdlApi.SDL_RenderClear)
#define SDL_RenderCopy (sdlApi.SDL_RenderCopy)
#define SDL_RenderPresent (sdlApi.SDL_RenderPresent)
#define SDL_RenderReadPixels (sdlApi.SDL_RenderReadPixels)
#define SDL_RenderSetIntegerScale (sdlApi.SDL_RenderSetIntegerScale)
#define SDL_RenderSetLogicalSize (sdlApi.SDL_RenderSetLogicalSize)
#define SDL_SetHint (sdlApi.SDL_SetHint)
#define SDL_SetRenderDrawColor (sdlApi.SDL_SetRenderDrawColor)
#define SDL_SetWindowSize (sdlApi.SDL_SetWindowSize)
#define SDL_ShowCursor (sdlApi.SDL_ShowCursor)
#define SDL_ShowWindow (sdlApi.SDL_ShowWindow)
#define SDL_StartTextInput (sdlApi.SDL_StartTextInput)
#define SDL_UpdateTexture (sdlApi.SDL_UpdateTexture)
#define SDL_WaitEvent (sdlApi.SDL_WaitEvent)
#define SDL_WaitEventTimeout (sdlApi.SDL_WaitEventTimeout)
#define SDL_WasInit (sdlApi.SDL_WasInit)
#endif
