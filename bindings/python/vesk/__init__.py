"""Rietveld refinement of X-ray powder patterns.

    import vesk
    ref = vesk.Refinement(data="mine.int", profile="reflexa.d", structure="atomsa.d",
                          range=(20, 100))
    r = ref.refine(level=8)
    print(r.stop, r.Rwp, ref.parameters["c1.a"])

A Refinement loads a job from its files (or from a pattern given as arrays), refines it in
stages, reports the results as Python objects and numpy arrays, and writes the refined
parameter files, the display file and a CIF. The log goes to the logger "vesk" of the
logging module unless log= names another logger or a callable. Errors are vesk.Error, one
subclass per kind. docs/python.md has the whole API and a worked example.
"""
from collections.abc import MutableMapping
import os
import shutil
import subprocess
import tempfile

from ._vesk import (CancelledError, Correlation, CycleProgress, Error, FileError, LayoutError,
                    LimitError, LogLevel, ModelError, Parameter, Phase, Reflection, Results,
                    StageReport, Stop, UsageError)
from ._vesk import Refinement as _Refinement
from . import _tools

__all__ = ["Refinement", "Results", "StageReport", "Parameter", "Parameters", "Phase", "Reflection",
           "Correlation", "CycleProgress", "Stop", "LogLevel", "Error", "FileError",
           "LayoutError", "LimitError", "ModelError", "UsageError", "CancelledError"]


class Parameters(MutableMapping):
    """The parameters of a refinement by name: ref.parameters["c1.a"] is a Parameter, which
    unpacks as (value, esd, refined); ref.parameters["c1.a"] = 4.36 sets the value for the
    next evaluate() or refine(). Names are those of the parameter files: "t0", "U",
    "c1.a", "c1.scale", "c1.Pb.x", "c2.tex1" ..."""

    def __init__(self, refinement):
        self._refinement = refinement

    def __getitem__(self, name):
        try:
            return self._refinement.parameter(name)
        except UsageError:
            raise KeyError(name) from None

    def __setitem__(self, name, value):
        if name not in self:
            raise KeyError(name)
        self._refinement.set_parameter(name, value)

    def __delitem__(self, name):
        raise TypeError("the parameters of a refinement cannot be removed")

    def __iter__(self):
        return iter([p.name for p in self._refinement._parameter_list()])

    def __len__(self):
        return len(self._refinement._parameter_list())

    def __repr__(self):
        return "Parameters({" + ", ".join(f"{p.name!r}: ({p.value!r}, {p.esd!r}, {p.refined!r})"
                                          for p in self._refinement._parameter_list()) + "})"


class Refinement(_Refinement):
    __doc__ = _Refinement.__doc__

    @property
    def parameters(self):
        """Every parameter by name, as a mapping that can be set (see Parameters)."""
        return Parameters(self)

    @parameters.setter
    def parameters(self, values):
        for name, value in dict(values).items():
            self.parameters[name] = value

    def copy(self):
        """A copy of the whole refinement: its model, job, best state and callbacks."""
        return type(self)(self)

    __copy__ = copy

    def __deepcopy__(self, memo):
        return self.copy()

    def write_cif(self, path, phase_cifs=()):
        """Writes the refinement as one CIF 1.1 file for publication, as vesk-cif writes it:
        the current parameters, evaluated once over the job's data file and range.
        phase_cifs: the phases' own CIFs in phase order, for their names and space-group
        symbols. Needs the vesk-cif program (found beside this package's build or install,
        or named by the environment variable VESK_CIF) and a job loaded from a data file."""
        program = os.environ.get("VESK_CIF") or _tools.VESK_CIF or shutil.which("vesk-cif")
        if not program or not os.path.exists(program):
            raise UsageError("write_cif needs the program vesk-cif, which was not built "
                             "(it needs Debian's gemmi-dev); set VESK_CIF to name one")
        job = self._job_files
        if job["data"] is None:
            raise UsageError("write_cif needs a job loaded from an intensity data file; "
                             "this one was given as arrays")
        path = os.path.abspath(os.fspath(path))
        with tempfile.TemporaryDirectory(prefix="vesk-cif-") as folder:
            # vesk-cif reads ftable.d and symope.d in the folder it runs in.
            os.symlink(job["ftable"], os.path.join(folder, "ftable.d"))
            os.symlink(job["symope"], os.path.join(folder, "symope.d"))
            profile, structure = os.path.join(folder, "reflex.d"), os.path.join(folder, "atoms.d")
            self.write_profile(profile)
            self.write_structure(structure)
            command = [program, "--data", job["data"], "--profile", profile,
                       "--structure", structure, "-o", path]
            if job["range"] is not None:
                command += ["--range", repr(job["range"][0]), repr(job["range"][1])]
            if phase_cifs:
                command += ["--phase-cif"] + [os.path.abspath(os.fspath(c)) for c in phase_cifs]
            run = subprocess.run(command, cwd=folder, capture_output=True, text=True)
        if run.returncode != 0:
            message = run.stderr.strip().removeprefix("vesk-cif: ")
            if "(see vesk-cif --help)" in message:
                raise UsageError(message)
            raise (FileError if "cannot be written" in message else Error)(message)
