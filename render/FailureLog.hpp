#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vantorel {

// Logs failed frames without flooding the log at 60 frames a second: the first failure of a run of
// identical failures is written at once, and the run's length once when it changes or ends.
class FailureLog {
public:
  using Sink = std::function<void(const std::string&)>;

  explicit FailureLog(Sink sink);
  FailureLog(const FailureLog&) = delete;
  FailureLog& operator=(const FailureLog&) = delete;
  ~FailureLog();

  void failed(const std::string& description);
  void succeeded();

private:
  void endRun();

  Sink sink;
  std::string current;
  int64_t repeats = 0; // frames in the current run; 0 when there is none
};

} // namespace vantorel
