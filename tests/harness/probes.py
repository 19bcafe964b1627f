"""The probe programs: small Windows programs that ask Windows a question and write its answer,
so that a test compares what the launcher did with what Windows says (the version record it
reports, what it reads from a manifest)."""
import wine


def probe_output(variable, *args):
    """Runs the probe program that the environment variable names, staged on drive C:, with the
    C: path of a result file and then args; returns the text it wrote there."""
    program = wine.on_drive_c(variable)
    result = program.with_suffix(".txt")
    result.unlink(missing_ok=True)
    done = wine.run_helper([program, result, *args])
    if not result.exists():
        raise AssertionError("the probe wrote nothing\n" + done.describe())
    return result.read_text()


def version_record():
    """(major, minor, product type) as the prefix now reports them to a program of the helpers'
    width."""
    return tuple(int(field) for field in probe_output("VERSION_PROBE").split())


def manifest_as_read(program):
    """What Windows reads from program's manifest resource, as the manifest probe reports it:
    {"identity", "run level", "ui access": text, "os", "element": [text, ...]}."""
    wine.place(program, wine.drive_c() / "manifest-of.exe")
    answers = {"os": [], "element": []}
    for line in probe_output("MANIFEST_PROBE", "C:\\manifest-of.exe").splitlines():
        key, _, value = line.partition(": ")
        if key in ("os", "element"):
            answers[key].append(value)
        else:
            answers[key] = value
    return answers
