"""Parameters read and set by name, the results as Python objects and numpy arrays, the
correlation matrix, the refined files and a copy of a refinement."""
import copy

import numpy as np
import pytest

from conftest import EXAMPLE, example_job


@pytest.fixture
def ref(vesk):
    return vesk.Refinement(**example_job())


def test_a_parameter_set_from_python_changes_the_next_evaluation(vesk, ref):
    start = ref.evaluate()
    a, esd, refined = ref.parameters["c1.a"]
    assert a == pytest.approx(4.36, abs=0.01) and not refined

    ref.parameters["c1.a"] = a * 1.002
    assert ref.parameters["c1.a"].value == pytest.approx(a * 1.002, rel=1e-6)
    moved = ref.evaluate()
    assert moved.Rwp != start.Rwp
    assert not np.array_equal(moved.calculated, start.calculated)
    # SiC's peaks move to lower angles with the larger cell.
    sic = [r for r in moved.reflections if r.phase == 1]
    assert sic[0].two_theta[0] < [r for r in start.reflections if r.phase == 1][0].two_theta[0]

    ref.parameters = {"c1.a": a}
    assert ref.evaluate().Rwp == start.Rwp


def test_the_results_of_a_refinement_by_names(vesk, ref):
    names = ["c1.a", "c2.a", "c2.c", "c1.scale", "c2.scale"]
    r = ref.refine(parameters=names)
    assert r.stop in (vesk.Stop.converged, vesk.Stop.rwp_constant)
    # b and c of the cubic SiC and b of the hexagonal Zn follow a.
    assert {n for n, p in r.parameters.items() if p.refined} == set(names) | {"c1.b", "c1.c", "c2.b"}
    assert all(r.parameters[n].esd > 0 for n in names)
    assert set(ref.parameters) == set(r.parameters) and len(ref.parameters) == len(r.parameters)

    assert len(r.two_theta) == r.Nobs
    np.testing.assert_array_equal(r.difference, r.observed - r.calculated)
    with pytest.raises(ValueError):
        r.observed[0] = 0
    assert [p.k for p in r.phases] == [1, 2]
    assert sum(p.weight_percent for p in r.phases) == pytest.approx(100, abs=0.01)
    assert r.phases[0].cell[0] == r.parameters["c1.a"].value
    assert {x.phase for x in r.reflections} == {1, 2}

    c = ref.correlation()
    assert set(c.names) <= set(names) and len(c) == c.matrix.shape[0] == c.matrix.shape[1]
    np.testing.assert_allclose(np.diag(c.matrix), 1.0, rtol=1e-6)
    np.testing.assert_allclose(c.matrix, c.matrix.T)
    assert c["c1.a", c.names[0]] == c.matrix[c.names.index("c1.a"), 0]


def test_levels_auto_and_restore_best(vesk, ref):
    staged = ref.refine(level=4)
    final = ref.refine(level=8)
    assert final.Rwp <= staged.Rwp
    automatic = vesk.Refinement(**example_job()).refine(auto=True, cycle_limit=60)
    assert automatic.Rwp == pytest.approx(final.Rwp, rel=0.05)
    if final.lowest_rwp_cycle:
        assert ref.restore_best()


def test_a_copy_refines_apart_from_its_original(vesk, ref, tmp_path):
    ref.refine(level=4)
    twin = copy.copy(ref)
    a = ref.refine(level=8)
    ref.write_profile(tmp_path / "original.d")
    b = twin.refine(level=8)
    twin.write_profile(tmp_path / "twin.d")
    assert (a.Rwp, a.cycles) == (b.Rwp, b.cycles)
    assert (tmp_path / "original.d").read_text() == (tmp_path / "twin.d").read_text()

    twin.parameters["c1.a"] = 4.5
    assert ref.parameters["c1.a"].value != pytest.approx(4.5)


def outcome(ref, profile_file):
    """What a refinement with the job's own selection gives: the stop, the factors, the
    refined profile file (which carries the title) and the job's files and range."""
    r = ref.refine()
    ref.write_profile(profile_file)
    return (r.stop, r.cycles, r.Nobs, r.Rwp, profile_file.read_text(), ref._job_files)


def measured_pattern():
    two_theta, counts = np.loadtxt(EXAMPLE / "SiC_Zn.dat", unpack=True)
    return dict(data=None, two_theta=two_theta, counts=counts, wavelengths=1.54051)


# Each field of a job set apart from its default, one at a time.
JOB_FIELDS = {
    "cycle_limit": dict(cycle_limit=2),
    "range": dict(range=(30, 90)),
    "ylim": dict(ylim=400.0),
    "damping": dict(damping=(0.5,) * 10),
    "title": dict(title="A copy keeps the title"),
    "pattern": measured_pattern(),
}


@pytest.fixture(scope="module")
def default_outcome(vesk, tmp_path_factory):
    return outcome(vesk.Refinement(**example_job()), tmp_path_factory.mktemp("default") / "reflex.d")


@pytest.mark.parametrize("field", JOB_FIELDS)
def test_a_copy_keeps_each_field_of_its_job(vesk, tmp_path, default_outcome, field):
    # A copy that lost its cycle limit refined with 40 cycles.
    ref = vesk.Refinement(**example_job(**JOB_FIELDS[field]))
    twin = copy.copy(ref)
    kept = outcome(twin, tmp_path / "twin.d")
    assert kept == outcome(ref, tmp_path / "original.d")
    assert kept != default_outcome, "the field shows in what is compared"


def test_a_refinement_is_made_without_copying_a_state(vesk, ref):
    # Made from a job or from nothing, a refinement holds the state it made: a construction
    # through a copy would copy megabytes of records once more.
    assert ref._state_copies == 0
    assert vesk.Refinement()._state_copies == 0
    assert copy.copy(ref)._state_copies == 1


def test_the_display_file_is_written(ref, tmp_path):
    ref.refine(level=8)
    ref.write_display(tmp_path / "xydata")
    assert (tmp_path / "xydata").stat().st_size > 0


def test_refine_staged_reports_its_stages_and_reaches_the_minimum(vesk):
    """The stages from Python: each a StageReport, the last at the Rwp of level 8 refined from
    the same start, the final state's e.s.d.s, and a stage cycle limit out of range refused."""
    reference = vesk.Refinement(**example_job()).refine(level=8)
    ref = vesk.Refinement(**example_job())
    r = ref.refine_staged()
    assert [s.name for s in r.stages][:2] == ["scales and background", "cells and peak shift"]
    assert r.stop in (vesk.Stop.converged, vesk.Stop.rwp_constant)
    assert r.Rwp <= 1.01 * reference.Rwp
    assert r.stages[-1].Rwp == pytest.approx(r.Rwp, abs=1e-6)
    assert r.parameters["c1.a"].esd > 0
    assert isinstance(r.warnings, list)
    with pytest.raises(vesk.UsageError):
        ref.refine_staged(stage_cycle_limit=0)
