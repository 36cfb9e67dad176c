#include "engine/stop_kinds.hpp"

#include <string>
#include <string_view>

#include "lsq/least_squares_cycle.hpp"

namespace vesk {

namespace {

// Input stops name their file and then the fault; these phrases mark the fault as the
// file's own (it cannot be opened or written) or as a fixed limit of the program.
constexpr std::string_view kFilePhrases[] = {"cannot be opened", "cannot be written", "cannot be synced",
                                             "cannot be taken"};
constexpr std::string_view kLimitPhrases[] = {"the limit of", "exceed the limit", "a pattern holds"};
// The job's own choice that the files refuse.
constexpr std::string_view kUsagePhrases[] = {"does not lie within"};

template <std::size_t N>
bool holds_any(const std::string& text, const std::string_view (&phrases)[N]) {
  for (std::string_view p : phrases)
    if (text.find(p) != std::string::npos) return true;
  return false;
}

}  // namespace

Error error_of(const RunStop& stop) {
  std::string text = stop.message;
  if (text.starts_with(kStopPrefix)) text.erase(0, kStopPrefix.size());
  text.erase(0, text.find_first_not_of(" \n"));
  ErrorKind kind = ErrorKind::layout;
  if (stop.status == kStatusModelError)
    kind = ErrorKind::model;
  else if (holds_any(text, kFilePhrases))
    kind = ErrorKind::file;
  else if (holds_any(text, kLimitPhrases))
    kind = ErrorKind::limit;
  else if (holds_any(text, kUsagePhrases))
    kind = ErrorKind::usage;
  return Error(kind, text);
}

Stop stop_of(int status) {
  switch (status) {
    case kConverged: return Stop::converged;
    case kRwpConstant: return Stop::rwp_constant;
    case kDiverged: return Stop::diverged;
    case kSingularMatrix: return Stop::singular;
    case kCycleLimit: return Stop::cycle_limit;
    case kTerminated: return Stop::terminated;
    default: return Stop::none;
  }
}

}  // namespace vesk
