// The notes a job tells only once: each flag is set when its note has been told, and a new
// job starts with every flag clear (reset_state()). The flags are held by each refinement's
// context, never by the process: a second refinement, or one on another thread, tells its
// notes too.
#pragma once

#include "state/limits.hpp"

namespace vesk {

struct ToldOnce {
  // preferred orientation
  bool bad_texture_function = false, zero_texture_direction = false, march_dollase = false,
       extra_harmonics = false, texture_not_finite = false;
  // peak positions and shapes
  bool shift_terms = false, pearson_bound = false, no_angle_1 = false, no_angle_2 = false,
       no_profile = false;
  // structure factors
  bool beyond_table = false, bad_atom_type = false, no_operations = false,
       structure_factor_not_finite = false;
  // intensity corrections
  bool below_surface = false, intensity_not_finite = false, no_weight[kMaxComponents + 1] = {};
  // the display file could not be written
  bool display_failed = false;
};

}  // namespace vesk
