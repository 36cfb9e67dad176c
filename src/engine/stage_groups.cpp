#include "engine/stage_groups.hpp"

#include <algorithm>
#include <iterator>

#include "state/parameter_positions.hpp"
#include "state/parameter_records.hpp"

namespace vesk {

namespace {

constexpr int kTiedToPrevious = 2;  // the code that shares the entry of the previous phase

bool held(const std::vector<GroupKey>& keys, const GroupKey& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

GroupKind kind_of_row(int row) {
  if (row <= 6) return GroupKind::cell;
  if (row <= 9) return GroupKind::widths;
  if (row <= 12) return GroupKind::asymmetry;
  if (row <= 17) return GroupKind::shapes;
  if (row == 18) return GroupKind::scale;
  if (row == 19) return GroupKind::overall_b;
  return GroupKind::texture;
}

}  // namespace

GroupKey group_of_position(int p) {
  if (p <= 6) return {GroupKind::background, 0};
  if (p <= 10) return {GroupKind::peak_shift, 0};
  if (p < kPosCell) return {GroupKind::ka2_ratio, 0};
  const int phase = (p - 16) % kMaxComponents + 1;  // p = pos_row(phase, row)
  return {kind_of_row((p - 15 - phase) / 5), phase};
}

std::string group_name(const GroupKey& key) {
  const std::string of_phase = " of phase " + std::to_string(key.phase);
  switch (key.kind) {
    case GroupKind::background: return "the background";
    case GroupKind::peak_shift: return "the peak shift";
    case GroupKind::ka2_ratio: return "the K-alpha2 ratio";
    case GroupKind::cell: return "the cell" + of_phase;
    case GroupKind::widths: return "the widths U, V, W" + of_phase;
    case GroupKind::asymmetry: return "the asymmetry" + of_phase;
    case GroupKind::shapes: return "the peak shapes" + of_phase;
    case GroupKind::scale: return "the scale" + of_phase;
    case GroupKind::overall_b: return "the overall B" + of_phase;
    case GroupKind::texture: return "the texture" + of_phase;
    case GroupKind::atoms: return "the atoms" + of_phase;
  }
  return "";
}

void clear_held_codes(Records& rec, const std::vector<GroupKey>& keys) {
  auto& psele = rec.psele;
  for (int p = 1; p <= kParCount; ++p)
    if (psele.ipar[p] != 0 && held(keys, group_of_position(p))) psele.ipar[p] = 0;
  // A phase's entry tied to the previous phase's entry refines only while that one does.
  for (int phase = 2; phase <= kMaxComponents; ++phase)
    for (int row = 1; row <= 30; ++row)
      if (psele.ipar[pos_row(phase, row)] == kTiedToPrevious && psele.ipar[pos_row(phase - 1, row)] == 0)
        psele.ipar[pos_row(phase, row)] = 0;
  for (int phase = 1; phase <= kMaxComponents; ++phase)
    if (held(keys, {GroupKind::atoms, phase}))
      for (auto& atom : psele.iatp[phase]) std::fill(std::begin(atom), std::end(atom), 0);
}

std::vector<GroupKey> groups_of_variables(const Records& rec, int nvar) {
  const auto& psele = rec.psele;
  std::vector<GroupKey> groups(static_cast<std::size_t>(nvar) + 1);
  std::vector<bool> met(groups.size(), false);
  const auto meet = [&](int v, GroupKey key) {
    if (v < 1 || v > nvar || met[static_cast<std::size_t>(v)]) return;
    met[static_cast<std::size_t>(v)] = true;
    groups[static_cast<std::size_t>(v)] = key;
  };
  for (int p = 1; p <= kParCount; ++p) meet(psele.ipar[p], group_of_position(p));
  for (int phase = 1; phase <= kMaxComponents; ++phase)
    for (int atom = 1; atom <= kMaxAtoms; ++atom)
      for (int q = 1; q <= 5; ++q) meet(psele.iatp[phase][atom][q], {GroupKind::atoms, phase});
  return groups;
}

void copy_group_values(Records& rec, const ParameterRecords& from, const GroupKey& key) {
  for (int p = 1; p <= kParCount; ++p)
    if (group_of_position(p) == key) rec.parame.par[p] = from.parame.par[p];
  if (key.kind == GroupKind::atoms)
    for (int j = 1; j <= kMaxAtoms; ++j)
      std::copy(std::begin(from.stpara.apar[key.phase][j]), std::end(from.stpara.apar[key.phase][j]),
                std::begin(rec.stpara.apar[key.phase][j]));
}

}  // namespace vesk
