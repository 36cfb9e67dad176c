// The parameter groups a staged refinement damps and holds: the global groups (background,
// peak shift, K-alpha2 ratio) and, for each phase, its cell, widths, asymmetry, shapes,
// scale, overall B, texture and atoms. A group is the unit of step control: its steps shrink
// together after a step that raised Rwp, and it is held fixed together when it will not settle.
#pragma once

#include <string>
#include <vector>

#include "state/parameter_records.hpp"
#include "state/records.hpp"

namespace vesk {

enum class GroupKind {
  background, peak_shift, ka2_ratio,  // global
  cell, widths, asymmetry, shapes, scale, overall_b, texture, atoms  // of one phase
};

struct GroupKey {
  GroupKind kind = GroupKind::background;
  int phase = 0;  // 1 ... 5; 0 for a global group
  friend bool operator==(const GroupKey&, const GroupKey&) = default;
};

// The group of parameter position p (1 ... 170) of par.
GroupKey group_of_position(int p);

// "the widths U, V, W of phase 2", "the peak shift".
std::string group_name(const GroupKey& key);

// Clears the selection codes of the held groups (codes, before the variables are numbered);
// an entry tied to the same entry of a previous phase whose code is now 0 is cleared too.
void clear_held_codes(Records& rec, const std::vector<GroupKey>& held);

// The group of each least-squares variable 1 ... nvar as numbered (after the numbering the
// codes hold variable numbers): entry v of the result; a variable shared by several phases
// belongs to the group of the first.
std::vector<GroupKey> groups_of_variables(const Records& rec, int nvar);

// Copies the values of one group from `from` into the records (the parameter values and, for
// atoms, the atom parameters of the phase).
void copy_group_values(Records& rec, const ParameterRecords& from, const GroupKey& key);

}  // namespace vesk
