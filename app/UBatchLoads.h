// The loads ahead of a batch run (inside app/ only). While the run's own thread scales, filters
// and writes one file, worker threads load the next targets in list order into pictures of
// their own. Nothing a person or a log sees moves: a load's log lines are held with its result
// and written when the run reaches that file's load step, the run still checks every file in its
// order first, and a result the run never reaches is dropped. The effect objects, the
// resampler's cancel flag, the windows and the writers stay on the run's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/UBatch.h"
#include "picture/PxDIB.h"
#include "picture/ULoadImage.h"
#include "readers/GraphicWarnings.h"
#include "support/UApplicationCommon.h"

namespace mq {

// 1 when Work succeeds, 0 when it fails or raises; what it raises becomes one line at level
// Exception (the workers' rule).
int RunGuarded(const std::function<bool()>& Work);

// The batch's hint to the loader: the shrink road's drawing size from the run's parameters, so
// that a JPEG which only shrinks is decoded at a reduced scale.
TLoadHint MakeLoadHint(const TBatchParams& P);

// The cores this process may run on (at least 1).
int LoadWorkerCount();

// One target's load ahead. The run reads it only once Done (set under the pool's lock); the
// worker does not touch it after that.
struct TAheadLoad {
  bool Done = false;
  bool Loaded = false;               // the load's result
  std::unique_ptr<TPxDIB> Picture;   // what it loaded
  TLogHold Log;                      // its log lines, in order
  // Warnings its readers raised (text, caption): a box for the person belongs to the moment the
  // run reaches the file, not to a load that ran ahead.
  std::vector<std::pair<std::string, std::string>> Warnings;
  int64_t WrittenBefore = 0;         // outputs the run had written when the load began
  uint64_t Reserved = 0, Held = 0;  // its bytes under the bound while decoding / when done
};

class TBatchLoads {
 public:
  using TLoad = TAheadLoad;

  // Starts Workers threads over Paths.
  TBatchLoads(std::vector<std::string> Paths, TLoadHint Hint, int Workers);
  // Drops what has not started and waits for the loads under way.
  ~TBatchLoads();
  TBatchLoads(const TBatchLoads&) = delete;
  TBatchLoads& operator=(const TBatchLoads&) = delete;

  // The run is at target Index: results of earlier targets are dropped (their memory goes), and
  // this target is let through the memory bound whatever it holds.
  void Reach(int Index);
  // Target Index's load when a worker has begun it; null when none has, and then none will: the
  // run loads it itself.
  TLoad* Claim(int Index);
  // Waits at most Milliseconds for the load to end; true when it has.
  bool Wait(TLoad& L, unsigned Milliseconds);
  void Wait(TLoad& L);
  // The run has now written (or tried to write) Count outputs.
  void Written(int64_t Count);

  // Decoded bytes that the loads ahead may hold or be decoding at once (the next target the run
  // needs always goes through), and how far ahead of the run they may go.
  static constexpr uint64_t ByteBound = uint64_t(256) << 20;
  int MaxAhead() const { return 2 * Workers_; }

 private:
  void Work();
  void Run(int Index, TLoad& L);
  void Reserve(int Index, uint64_t Bytes);
  bool CanStart() const;

  const std::vector<std::string> Paths_;
  const TLoadHint Hint_;
  const int Workers_;
  std::mutex M_;
  std::condition_variable WorkCv_;  // workers: a target may start, or a reservation may go on
  std::condition_variable DoneCv_;  // the run: a load has ended
  std::vector<std::unique_ptr<TLoad>> Loads_;
  int Next_ = 0;          // the next target a worker begins
  int Front_ = 0;         // the target the run is at
  uint64_t Bytes_ = 0;    // reserved and held
  int64_t Written_ = 0;
  bool Stop_ = false;
  std::vector<std::thread> Threads_;
};

}  // namespace mq
