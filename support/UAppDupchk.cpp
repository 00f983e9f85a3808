#include "support/UAppDupchk.h"

#include <memory>

#include "platform/core/SysUtils.h"
#include "platform/system/NamedMutex.h"
#include "platform/ui/InstanceChannel.h"
#include "support/UApplicationCommon.h"

namespace mq {

namespace {

std::string InstanceName;
uint32_t InstanceHash = 0;
std::unique_ptr<TNamedMutex> InstanceMutex;
TInstanceWindow FoundInstanceWindow = 0;

// The module's finalization: a copy that ends without calling ReleaseInstance still leaves no
// record behind.
struct TFinalization {
  ~TFinalization() { ReleaseInstance(); }
} Finalization;

}  // namespace

uint32_t NameHash(const std::string& Name) {
  if (Name.empty()) RaiseError("ハッシュの生成元文字列が不正です。");
  // Reduced at every step, which gives the value a reduction at the end would give without
  // letting the 64-bit running value overflow.
  constexpr int64_t Initial = 5381, Multiplier = 31, Modulus = 4294967291;  // largest prime < 2^32
  int64_t H = Initial;
  for (unsigned char C : Name) H = (H * Multiplier + C) % Modulus;
  return static_cast<uint32_t>(H & 0xFFFFFFFF);
}

bool IsAlreadyRunning(bool) { return CheckInstance(false, NameHash(ApplicationBaseName())); }

bool CheckInstance(bool CheckOnly, uint32_t Hash) {
  InstanceHash = Hash;
  InstanceName = ApplicationBaseName();
  try {
    if (CheckOnly) return TNamedMutex::Exists(InstanceName);
    // The test and the creation are one step, so two copies started at the same instant cannot
    // both run.
    bool Existed = false;
    auto Mutex = TNamedMutex::Create(InstanceName, &Existed);
    if (Existed) return true;
    InstanceMutex = std::move(Mutex);
    PublishInstance(InstanceName, InstanceHash);
    return false;
  } catch (const Exception&) {
    // Without a usable runtime folder nothing can be guarded; the program runs unguarded rather
    // than not at all.
    return false;
  }
}

bool FindInstanceWindowProc(TInstanceWindow Window, uint32_t Value) {
  uint32_t Hash = 0;
  if (InstanceRecordHash(InstanceName, Window, Hash) && Hash == Value) {
    FoundInstanceWindow = Window;
    return false;
  }
  return true;
}

TInstanceWindow ActivatePrevInstance(bool Activate) {
  FoundInstanceWindow = 0;
  EnumInstances(InstanceName, [](int64_t Pid) { return FindInstanceWindowProc(Pid, InstanceHash); });
  if (FoundInstanceWindow != 0 && Activate) {
    TInstanceRequest R;
    R.Alert = true;
    R.HasMessage = true;
    R.Msg = WM_APPDUPCHK;
    SendInstanceRequest(FoundInstanceWindow, InstanceHash, R);
  }
  return FoundInstanceWindow;
}

void ReleaseInstance() {
  // Only this process's own record is withdrawn; a later copy that found another one has none.
  WithdrawInstance();
  InstanceHash = 0;
  InstanceMutex.reset();
}

const std::string& GetInstanceName() { return InstanceName; }
void SetInstanceName(const std::string& Name) { InstanceName = Name; }
uint32_t GetInstanceHash() { return InstanceHash; }
void SetInstanceHash(uint32_t Hash) { InstanceHash = Hash; }
bool GetInstanceMutex() { return InstanceMutex != nullptr; }
void SetInstanceMutex(bool Held) {
  if (!Held)
    InstanceMutex.reset();
  else if (!InstanceMutex && !InstanceName.empty())
    InstanceMutex = TNamedMutex::Create(InstanceName);
}
TInstanceWindow GetFoundInstanceWindow() { return FoundInstanceWindow; }
void SetFoundInstanceWindow(TInstanceWindow Window) { FoundInstanceWindow = Window; }

}  // namespace mq
