/*
 * Hands the path to PlaySoundA and drops its result, so callers never learn whether anything
 * played.
 */
#include "sound.h"

#if defined(_WIN32)
extern "C" __declspec(dllimport) int __stdcall PlaySoundA(const char* sound, void* module, unsigned long flags);

void play_sound_async(const char* path) { PlaySoundA(path, nullptr, SND_FILENAME_ASYNC); }
#else
// Weak, so linking succeeds without a definition and the address is then null, which the caller
// must test.
extern "C" int PlaySoundA(const char* sound, void* module, unsigned long flags) __attribute__((weak));

void play_sound_async(const char* path) {
  if (PlaySoundA != nullptr) PlaySoundA(path, nullptr, SND_FILENAME_ASYNC);
}
#endif
