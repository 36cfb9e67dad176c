// A stop of the computation as the engine's Error: its kind and its message without the
// console's opening.
#pragma once

#include "textio/run_stop.hpp"
#include "vesk/error.hpp"
#include "vesk/results.hpp"

namespace vesk {

Error error_of(const RunStop& stop);

// The stop of a refinement that ended with this cycle status.
Stop stop_of(int status);

// Runs a piece of the computation; a stop of it comes out as the engine's Error.
template <typename Work>
auto as_engine_error(Work work) {
  try {
    return work();
  } catch (const RunStop& stop) {
    throw error_of(stop);
  }
}

}  // namespace vesk
