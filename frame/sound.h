// The click sound: PlaySoundA from the Windows multimedia library, played
// asynchronously from a file relative to the host's working folder. On Linux
// the workbench provides the routine and records the calls; a process that
// provides none plays nothing.
#pragma once

#include "gauge_records.h"

constexpr UINT32 SND_FILENAME_ASYNC = 0x20001; // SND_FILENAME | SND_ASYNC

void play_sound_async(const char* path);
