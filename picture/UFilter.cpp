#include "picture/UFilter.h"

#include <memory>

#include "picture/CGraphicEffect.h"

namespace mq {

namespace {

std::unique_ptr<TGESharpness> SharpnessEffect;
std::unique_ptr<TGEGamma> GammaEffect;

// Makes the module's effect on first use, runs it on Src and hands its result to Dst.
template <class T, class Parameter>
bool ApplyFilter(std::unique_ptr<T>& Slot, const TPxDIB& Src, TPxDIB& Dst, Parameter SetParameter) {
  if (!Slot) Slot = std::make_unique<T>();
  Slot->SetSource(&Src);
  SetParameter(*Slot);
  Slot->Execute();
  // A parameter that asks for no change leaves the effect's blank reset picture as its result;
  // the unchanged picture (as the effect took it, in 24 bits) is the right answer then.
  if (Slot->Status() == gesInvalidParameter)
    Dst.Assign(Slot->Source());
  else
    Dst.Assign(Slot->Destination());
  return true;
}

}  // namespace

bool ApplySharpness(const TPxDIB& Src, TPxDIB& Dst, uint16_t Level) {
  return ApplyFilter(SharpnessEffect, Src, Dst, [Level](TGESharpness& E) { E.SetSharpness(Level); });
}

bool ApplyGamma(const TPxDIB& Src, TPxDIB& Dst, float Gamma) {
  return ApplyFilter(GammaEffect, Src, Dst, [Gamma](TGEGamma& E) { E.SetGamma(Gamma); });
}

void ReleaseFilterImages() {
  if (SharpnessEffect && SharpnessEffect->Source()) SharpnessEffect->Source()->Assign(nullptr);
  if (GammaEffect && GammaEffect->Source()) GammaEffect->Source()->Assign(nullptr);
}

}  // namespace mq
