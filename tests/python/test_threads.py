"""Two refinements on two Python threads at once: each gives exactly what it gives alone; a
Python thread runs while a refinement computes."""
import sys
import threading

import numpy as np

from conftest import example_job

# Two different jobs: the example refined at level 8 over 20 ... 100 deg, and at level 6
# over a narrower range.
JOBS = [(example_job(), 8), (example_job(range=(30, 90)), 6)]


def refine(vesk, job, level):
    return vesk.Refinement(**job).refine(level=level)


def test_two_refinements_on_two_threads_give_what_each_gives_alone(vesk):
    alone = [refine(vesk, job, level) for job, level in JOBS]

    beside = [None] * len(JOBS)
    start = threading.Barrier(len(JOBS))

    def run(i):
        start.wait()
        beside[i] = refine(vesk, *JOBS[i])

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(JOBS))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    for a, b in zip(alone, beside):
        assert b is not None
        assert (a.stop, a.cycles, a.Nobs, a.Nvar) == (b.stop, b.cycles, b.Nobs, b.Nvar)
        assert (a.Rp, a.Rwp, a.Re, a.GOF) == (b.Rp, b.Rwp, b.Re, b.GOF)
        np.testing.assert_array_equal(a.calculated, b.calculated)
        assert {n: tuple(p) for n, p in a.parameters.items()} == {n: tuple(p) for n, p in b.parameters.items()}
    assert alone[0].Nobs != alone[1].Nobs


def test_a_python_thread_runs_while_a_refinement_computes(vesk):
    # With the switch interval this long, Python hands the GIL to another thread only where
    # the thread holding it gives it up, so a helper let go just before the refinements can
    # run during them only if the engine computes with the GIL released. Each cycle's
    # progress records whether it has run; each refinement after the first gives the helper
    # another chance, should the system not schedule it at once. (The log goes nowhere: a
    # line written to a file would give up the GIL too.)
    gate = threading.Lock()
    gate.acquire()
    ran, seen = [], []
    helper = threading.Thread(target=lambda: gate.acquire() and ran.append(True))
    ref = vesk.Refinement(**example_job(), log=lambda level, line: None,
                          progress=lambda p: seen.append(bool(ran)))
    interval = sys.getswitchinterval()
    helper.start()
    sys.setswitchinterval(1000.0)
    try:
        gate.release()
        for _ in range(50):
            ref.refine(level=8)
            if any(seen):
                break
    finally:
        sys.setswitchinterval(interval)
        helper.join()
    assert any(seen), "no Python thread ran while the refinements computed"


def test_a_refinement_busy_on_one_thread_refuses_a_second_call(vesk):
    ref = vesk.Refinement(**example_job())
    other = vesk.Refinement(**example_job())
    busy, refused = threading.Event(), []

    def progress(p):
        if p.cycle == 1:
            # From its own callback: neither this refinement nor another one.
            for call in (ref.results, other.results):
                try:
                    call()
                except vesk.UsageError as e:
                    refused.append(str(e))
            # From another thread while this one refines.
            asker = threading.Thread(target=lambda: busy.set() if _refused(vesk, ref.results) else None)
            asker.start()
            asker.join()

    ref.on_progress(progress)
    assert ref.refine(level=8).stop in (vesk.Stop.converged, vesk.Stop.rwp_constant)
    assert len(refused) == 2 and all("request_stop" in r for r in refused)
    assert busy.is_set()
    assert ref.results().stop == vesk.Stop.converged


def _refused(vesk, call):
    try:
        call()
    except vesk.UsageError as e:
        return "busy" in str(e)
    return False


def test_a_refinement_freed_in_another_ones_callback(vesk):
    ref = vesk.Refinement(**example_job())
    others = [vesk.Refinement(**example_job())]

    def progress(p):
        if p.cycle == 1:
            others.clear()  # the last reference: the other refinement is freed here

    ref.on_progress(progress)
    assert ref.refine(level=8).stop == vesk.Stop.converged
    assert not others
