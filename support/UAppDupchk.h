// The single-instance guard: only one copy of the program runs at a time. The first copy holds
// a named mutex and publishes itself (a record and a socket in the private runtime folder, see
// platform/ui/InstanceChannel.h); a later copy of the same executable name finds it, makes it
// alert its window and sends it WM_APPDUPCHK, then ends without a window.
#pragma once

#include <cstdint>
#include <string>

namespace mq {

// The message a later copy sends to the running one; both parameters are 0.
constexpr uint32_t WM_APPDUPCHK = 0x7943;

// A running copy as the guard finds it: its process id, 0 for none.
using TInstanceWindow = int64_t;

// A fixed polynomial hash of the name's bytes; every copy computes the same value. An empty
// name raises the general error "ハッシュの生成元文字列が不正です。".
uint32_t NameHash(const std::string& Name);

// True when another copy of this executable name runs; otherwise this copy takes the marks.
// Flag is not looked at.
bool IsAlreadyRunning(bool Flag);
// With CheckOnly, only tests for a running copy and marks nothing.
bool CheckInstance(bool CheckOnly, uint32_t Hash);
// Finds the running copy; with Activate, alerts its window and sends it WM_APPDUPCHK (0, 0).
// The found copy, or 0 when none carries this copy's hash (one still starting or ending).
TInstanceWindow ActivatePrevInstance(bool Activate);
// Removes this copy's marks; a second call does nothing.
void ReleaseInstance();
// One step of the search: true when the record Value belongs to goes on being searched.
bool FindInstanceWindowProc(TInstanceWindow Window, uint32_t Value);

// The module state.
const std::string& GetInstanceName();
void SetInstanceName(const std::string& Name);
uint32_t GetInstanceHash();
void SetInstanceHash(uint32_t Hash);
bool GetInstanceMutex();  // whether this copy holds the mutex
void SetInstanceMutex(bool Held);  // false releases it; true takes it (when free or shared)
TInstanceWindow GetFoundInstanceWindow();
void SetFoundInstanceWindow(TInstanceWindow Window);

}  // namespace mq
