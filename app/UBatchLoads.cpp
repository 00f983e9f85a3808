// The loads ahead of a batch run: a pool of worker threads that load the targets in list order,
// bounded in how far they go ahead and in the decoded bytes they hold.
#include "app/UBatchLoads.h"

#include <sched.h>

#include <algorithm>
#include <exception>

#include "picture/UGraphicUtils.h"

namespace mq {

int RunGuarded(const std::function<bool()>& Work) {
  try {
    return Work() ? 1 : 0;
  } catch (const std::exception& E) {
    WriteLog(llException, E.what());
  } catch (...) {
    // An exception that leaves a std::thread's function ends the process, so what is not a
    // std::exception stops here too.
    WriteLog(llException, "Unknown exception.");
  }
  return 0;
}

TLoadHint MakeLoadHint(const TBatchParams& P) {
  TLoadHint Hint;
  const int BoxW = P.Width, BoxH = P.Height;
  const bool KeepAspect = P.KeepAspect, AllowEnlarge = P.AllowEnlarge;
  const int Mode = P.ShrinkingMode;
  // Captures copies, not P: the hint is kept by the pool and called on its workers, so it must not
  // lean on the caller's parameters.
  Hint.DrawSize = [=](int32_t W, int32_t H, int32_t& DrawW, int32_t& DrawH) {
    // The source size ("原寸") is the picture's own: it is copied, never drawn.
    if (BoxW < 0 && BoxH < 0) return false;
    return ThumbnailDrawSize(W, H, BoxW, BoxH, BatchMinimumSize, BatchMinimumSize, KeepAspect, AllowEnlarge, Mode,
                             DrawW, DrawH);
  };
  return Hint;
}

int LoadWorkerCount() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  // The affinity mask counts, not the cores installed. A failing call gives 1, which
  // StartLoadsAhead, left to choose for itself, takes as no workers at all.
  if (sched_getaffinity(0, sizeof Set, &Set) != 0) return 1;
  return std::max(1, CPU_COUNT(&Set));
}

// ---------------------------------------------------------------------------------------------

TBatchLoads::TBatchLoads(std::vector<std::string> Paths, TLoadHint Hint, int Workers)
    : Paths_(std::move(Paths)), Hint_(std::move(Hint)), Workers_(std::max(1, Workers)), Loads_(Paths_.size()) {
  try {
    for (int I = 0; I < Workers_; ++I) Threads_.emplace_back([this] { Work(); });
  } catch (...) {
    {
      // The destructor does not run when the constructor throws, and destroying a joinable
      // std::thread ends the process. The threads already started are therefore stopped and joined
      // before the exception goes on.
      std::lock_guard<std::mutex> G(M_);
      Stop_ = true;
    }
    WorkCv_.notify_all();
    for (std::thread& T : Threads_) T.join();
    throw;
  }
}

TBatchLoads::~TBatchLoads() {
  {
    std::lock_guard<std::mutex> G(M_);
    // Stop_ also frees a decode waiting in Reserve, without which the join below could wait for
    // ever.
    Stop_ = true;
  }
  WorkCv_.notify_all();
  for (std::thread& T : Threads_) T.join();
}

// Called with M_ held. With 4 workers and the run at target 10, targets up to 17 may start; target
// 10 itself may start even when the bytes are used up.
bool TBatchLoads::CanStart() const {
  const int N = static_cast<int>(Paths_.size());
  return Next_ < N && Next_ < Front_ + MaxAhead() && (Next_ == Front_ || Bytes_ < ByteBound);
}

void TBatchLoads::Work() {
  std::unique_lock<std::mutex> Lock(M_);
  for (;;) {
    WorkCv_.wait(Lock, [this] { return Stop_ || CanStart(); });
    if (Stop_) return;
    const int Index = Next_++;
    Loads_[Index] = std::make_unique<TLoad>();
    TLoad& L = *Loads_[Index];
    // Taken before the source is opened: with 3 outputs written by now, WrittenOver compares the
    // source with Written_[3] and later ones.
    L.WrittenBefore = Written_;
    Lock.unlock();
    Run(Index, L);
    std::unique_ptr<TLoad> Dropped;
    Lock.lock();
    L.Done = true;
    // What the decode reserved gives way to the size the finished picture really has; a failed
    // load ends up counting nothing.
    Bytes_ -= L.Reserved;
    L.Reserved = 0;
    if (Index < Front_) {
      // The run went past this target while it loaded.
      Dropped = std::move(Loads_[Index]);
    } else if (L.Loaded) {
      L.Held = L.Picture->Data().Infos.BitsSize;
      Bytes_ += L.Held;
    }
    DoneCv_.notify_all();
    WorkCv_.notify_all();
    // The picture is freed without the lock, so that the run and the other workers need not wait
    // for it.
    if (Dropped) {
      Lock.unlock();
      Dropped.reset();
      Lock.lock();
    }
  }
}

void TBatchLoads::Run(int Index, TLoad& L) {
  TLoadHint Hint = Hint_;
  Hint.Reserve = [this, Index](uint64_t Bytes) { Reserve(Index, Bytes); };
  const TReaderWarningSink KeepWarnings = [&L](const std::string& Text, const std::string& Caption) {
    L.Warnings.emplace_back(Text, Caption);
  };
  SetThreadLogHold(&L.Log);
  SetThreadReaderWarningSink(&KeepWarnings);
  L.Loaded = RunGuarded([&] {
    L.Picture = std::make_unique<TPxDIB>();
    return LoadImageIntoDIB(*L.Picture, Paths_[Index], &Hint);
  }) != 0;
  // Both point at things that end before this thread does: KeepWarnings with this call, L when its
  // load is dropped.
  SetThreadReaderWarningSink(nullptr);
  SetThreadLogHold(nullptr);
}

// A decode about to take Bytes waits while the loads ahead hold too much, unless it is the one
// the run needs next (or the run has gone past it, or the pool stops).
void TBatchLoads::Reserve(int Index, uint64_t Bytes) {
  std::unique_lock<std::mutex> Lock(M_);
  // With 200 MiB counted, a request for 80 MiB waits until 176 MiB or less are left.
  WorkCv_.wait(Lock, [&] { return Stop_ || Index <= Front_ || Bytes_ + Bytes <= ByteBound; });
  Bytes_ += Bytes;
  // Adds up, as a load may reserve more than once. The entry is still there, because Reach takes
  // only loads that are Done.
  Loads_[Index]->Reserved += Bytes;
}

void TBatchLoads::Reach(int Index) {
  std::vector<std::unique_ptr<TLoad>> Dropped;
  {
    std::lock_guard<std::mutex> G(M_);
    const int N = static_cast<int>(Paths_.size());
    for (int K = Front_; K < Index && K < N; ++K) {
      // A load still under way is left alone, since its worker is writing to it; Work drops it
      // when it ends.
      if (Loads_[K] && Loads_[K]->Done) {
        Bytes_ -= Loads_[K]->Held;
        Dropped.push_back(std::move(Loads_[K]));
      }
    }
    Front_ = std::max(Front_, Index);
    Next_ = std::max(Next_, Front_);
  }
  // Moving Front_ can open the window for new targets and let through a reservation whose target
  // is now reached.
  WorkCv_.notify_all();
}

TBatchLoads::TLoad* TBatchLoads::Claim(int Index) {
  std::lock_guard<std::mutex> G(M_);
  if (Index >= Next_) {
    // Under the same lock as Work's own step, so a target is never loaded by both: with Next_ at
    // 5, Claim(5) moves it to 6 and the workers go on from there.
    Next_ = Index + 1;
    return nullptr;
  }
  return Loads_[Index].get();
}

bool TBatchLoads::Wait(TLoad& L, unsigned Milliseconds) {
  std::unique_lock<std::mutex> Lock(M_);
  return DoneCv_.wait_for(Lock, std::chrono::milliseconds(Milliseconds), [&] { return L.Done; });
}

void TBatchLoads::Wait(TLoad& L) {
  std::unique_lock<std::mutex> Lock(M_);
  DoneCv_.wait(Lock, [&] { return L.Done; });
}

void TBatchLoads::Written(int64_t Count) {
  std::lock_guard<std::mutex> G(M_);
  Written_ = Count;
}

}  // namespace mq
