# The configuration as the rules use it: programs, the options of every
# step, the chromosomes of each population, and the windows of a plan.

import functools
import glob
import math
import os
import shlex
import shutil
import subprocess

from snakemake.exceptions import IncompleteCheckpointException, WorkflowError


wildcard_constraints:
    population="[A-Za-z0-9_][A-Za-z0-9_.-]*",
    chrom="[A-Za-z0-9_][A-Za-z0-9_.-]*",
    window="[0-9]+",
    key="[A-Za-z0-9_.+-]+",


# --- Programs: from the build folder, or on PATH. ---

# The repository the workflow belongs to (the folder holding workflow/): a
# relative build folder is taken from there, not from the folder snakemake
# runs in, so that a copied config finds the same programs.
REPOSITORY = os.path.dirname(os.path.realpath(workflow.basedir))


def find_program(name, subfolders):
    build = config.get("build")
    if build:
        build = os.path.expanduser(str(build))
        folder = build if os.path.isabs(build) else os.path.join(REPOSITORY, build)
        for sub in subfolders:
            path = os.path.join(folder, sub, name)
            if os.access(path, os.X_OK):
                return os.path.abspath(path)
        where = "" if os.path.isabs(build) else f" (a relative build is taken from the repository: {folder})"
        raise WorkflowError(
            f"build: {build}{where} holds no program {name} (build the project there, or unset build to use PATH)"
        )
    path = shutil.which(name)
    if path is None:
        raise WorkflowError(
            f"{name} is not on PATH: set build: to the project's build folder"
        )
    return path


def script(name):
    return os.path.join(os.path.abspath(workflow.basedir), "scripts", name)


SCAN = find_program("quenzar-scan", [""])
PLOT = find_program("quenzar-plot", ["plot", ""]) if config["plot"] else ""


# --- Options. ---

# Options the workflow gives itself, which scan_options must not hold: every
# option of the scan (as quenzar-scan --list-options lists them) but those of
# the kinds below, which choose how the sample is read and analysed.
PASSED_KINDS = {"sample", "analysis", "windows", "console"}


def scan_option_kinds():
    """The scan's options and their kinds, from the program itself."""
    try:
        run = subprocess.run([SCAN, "--list-options"], capture_output=True, text=True)
    except OSError as e:
        raise WorkflowError(f"{SCAN} --list-options: cannot run it ({e})")
    if run.returncode != 0:
        said = run.stderr.strip().splitlines()
        raise WorkflowError(
            f"{SCAN} --list-options: cannot list the scan's options"
            + (f" ({said[-1]})" if said else f" (exit status {run.returncode})")
        )
    out = run.stdout
    kinds = {}
    for line in out.splitlines():
        fields = line.split("\t")
        if len(fields) != 3:
            raise WorkflowError(f"{SCAN} --list-options: unexpected line {line!r}")
        kinds[fields[0]] = fields[2]
    return kinds


OWN_OPTIONS = {name for name, kind in scan_option_kinds().items() if kind not in PASSED_KINDS}


def scan_option_words():
    try:
        words = shlex.split(config["scan_options"])
    except ValueError as e:
        raise WorkflowError(f"scan_options: cannot be split into words ({e})")
    for w in words:
        name = w.split("=", 1)[0]
        if name in OWN_OPTIONS:
            raise WorkflowError(
                f"scan_options: {name} is not for scan_options: the workflow sets it, "
                "or a config key does (see config/README.md)"
            )
    return words


def number(x):
    return repr(x) if isinstance(x, float) else str(x)


def analysis_options():
    """The options of every analysing step (plan and window), in one order."""
    words = []
    flags = {"settings": "--settings", "maf": "-F", "window": "-W", "threshold": "-T", "ne": "-P"}
    for key, flag in flags.items():
        value = config["analysis"].get(key)
        if value is not None:
            words += [flag, number(value)]
    sizes = {"snps": "--window-snps", "overlap": "--overlap-snps", "max_gap_kb": "--max-gap"}
    for key, flag in sizes.items():
        value = config["windows"].get(key)
        if value is not None:
            words += [flag, number(value)]
    if config["analysis"].get("genotypes"):
        words.append("--genotypes")
    if config["exclude"]:
        words += ["--exclude", config["exclude"]]
    return words + scan_option_words() + calibration_options()


def calibration_options():
    """Calibration options, which plan, window and merge steps all take."""
    words = []
    n, alpha = config["calibrate"], config["fpr"]
    if alpha is not None:
        # N null data sets give no p-value below 1 / (N + 1).
        if n == 0:
            raise WorkflowError("fpr: needs calibrate: N, the null data sets of each window")
        if math.floor(alpha * (n + 1) + 1e-9) < 1:
            need = math.ceil(1 / alpha - 1 - 1e-9)
            raise WorkflowError(
                f"fpr: {number(alpha)} needs calibrate: {need} or more "
                f"(the smallest p-value of {n} null data sets is 1/{n + 1})"
            )
    if n > 0:
        words += ["--calibrate", str(n)]
    if alpha is not None:
        words += ["--fpr", number(alpha)]
    return words


def map_options():
    """The genetic map's options of the merge step (config genetic_map)."""
    if not config["genetic_map"]:
        return []
    words = ["--genetic-map", "--map-format", config["map_format"]]
    if config["map_ne"] is not None:
        words += ["--map-ne", number(config["map_ne"])]
    return words


def map_suffixes():
    """The genetic map's files of a merge, as quenzar-scan names them."""
    if not config["genetic_map"]:
        return []
    forms = config["map_format"].split(",")
    if "all" in forms:
        forms = ["hapmap", "shapeit", "plink"]
    names = {"hapmap": "hapmap.txt", "shapeit": "shapeit.gmap", "plink": "plink.map"}
    return [names[f] for f in ("hapmap", "shapeit", "plink") if f in forms] + ["map.tsv"]


ANALYSIS_OPTIONS = analysis_options()
CALIBRATION_OPTIONS = calibration_options()
MAP_OPTIONS = map_options()
MAP_OUTPUTS = {
    s.replace(".", "_"): f"results/{{population}}/{{chrom}}.{s}" for s in map_suffixes()
}


# The keys of a population's history and their quenzar-scan options; the
# first four are the forms (the schema allows one), the rest go with them.
HISTORY_FLAGS = {
    "sizes": "--sizes",
    "smcpp_csv": "--smcpp-csv",
    "msmc": "--msmc",
    "sizes_file": "--sizes-file",
    "label": "--smcpp-label",
    "generation_time": "--generation-time",
    "mu": "--mu",
}
HISTORY_FILES = ("smcpp_csv", "msmc", "sizes_file")


def history_words(population):
    h = config["history"].get(population) or {}
    words = []
    for key, flag in HISTORY_FLAGS.items():
        if key in h:
            words += [flag, number(h[key])]
    return words


def check_histories():
    """Every population's history read once at start, as the scan reads it
    (the table's theta checked against 4 N0 mu), so that a bad one stops the
    run naming its key before any job runs."""
    for population, h in config["history"].items():
        key = f"history: {population}"
        if population not in config["populations"]:
            raise WorkflowError(f"{key}: not one of the populations")
        for k in HISTORY_FILES:
            if k in h and not os.path.isfile(h[k]):
                raise WorkflowError(f"{key}: {k}: {h[k]} is not a file")
        r = subprocess.run(
            [SCAN, "--print-history", "--table", config["table"]] + history_words(population),
            capture_output=True,
            text=True,
        )
        if r.returncode != 0:
            lines = r.stderr.strip().splitlines() or ["quenzar-scan failed"]
            raise WorkflowError(f"{key}: {lines[-1]}")


config.setdefault("history", {})
if config["history"] and os.path.isfile(config["table"]):
    check_histories()


def history_options(wildcards):
    return history_words(wildcards.population)


def history_input(wildcards):
    h = config["history"].get(wildcards.population) or {}
    return [h[k] for k in HISTORY_FILES if k in h]


CALIBRATED = config["calibrate"] > 0
# Threads of a facts job (windows analysed at once) and of a null-set job
# (null data sets analysed at once); Snakemake gives a local job at most
# --cores of them.
NULL_THREADS = 8


def sample_options(wildcards):
    samples = config["populations"][wildcards.population]
    return [] if samples == "all" else ["--samples", ",".join(samples)]


# --- Inputs. ---


def vcf_of(wildcards):
    vcf = config["vcf"]
    return vcf[wildcards.chrom] if isinstance(vcf, dict) else vcf


def exclude_input(wildcards):
    return [config["exclude"]] if config["exclude"] else []


if isinstance(config["vcf"], dict) and "chromosomes" in config:
    for c in config["chromosomes"]:
        if c not in config["vcf"]:
            raise WorkflowError(f"chromosomes: {c} has no VCF in the vcf map")


def chromosomes():
    """The chromosomes to scan: as configured, or listed from the VCF."""
    if "chromosomes" in config:
        return config["chromosomes"]
    if isinstance(config["vcf"], dict):
        return list(config["vcf"])
    with open(checkpoints.chromosomes.get().output.names) as f:
        return [line.rstrip("\n") for line in f if line.strip()]


# --- Plans. ---


@functools.lru_cache(maxsize=None)
def read_plan(path, mtime):
    """Window id to memory estimate (MB) of the plan at path."""
    windows = {}
    header = None
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if header is None:
                header = fields
                continue
            row = dict(zip(header, fields))
            windows[int(row["window"])] = float(row["mem_mb"])
    if not windows:
        raise WorkflowError(f"{path}: the plan has no window")
    return windows


def plan_windows(population, chrom):
    path = checkpoints.plan.get(population=population, chrom=chrom).output.plan
    return read_plan(path, os.path.getmtime(path))


def parts_of(population, chrom):
    return expand(
        "results/{population}/{chrom}/windows/{window}.part",
        population=population,
        chrom=chrom,
        window=sorted(plan_windows(population, chrom)),
    )


def window_parts(wildcards):
    return parts_of(wildcards.population, wildcards.chrom)


def window_mem_mb(wildcards, attempt):
    """The plan's estimate of the window's memory (the whole program's),
    raised on each retry."""
    windows = plan_windows(wildcards.population, wildcards.chrom)
    return math.ceil(windows[int(wildcards.window)] * attempt)


# --- Null sets (calibrate: N). ---
#
# A window's null set is keyed by its facts (sample size and ploidy, SNPs,
# length, one-rate fit, missing fraction), which the facts checkpoint finds;
# one job per distinct key simulates it from the key alone, for every
# population and chromosome whose windows have that key, and the window jobs
# read it.


@functools.lru_cache(maxsize=None)
def read_facts(path, mtime):
    """Window id to its null set's key (None: the window needs none) of the
    facts file at path."""
    keys = {}
    header = None
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if header is None:
                header = fields
                continue
            row = dict(zip(header, fields))
            keys[int(row["window"])] = row["null_set"] if row["status"] == "ok" else None
    return keys


def window_keys(population, chrom):
    path = checkpoints.facts.get(population=population, chrom=chrom).output.facts
    return path, read_facts(path, os.path.getmtime(path))


def null_file_name(key):
    """The file name of a null set's key (keys hold ':')."""
    return key.replace(":", "_")


def null_set_path(key):
    return f"results/null_sets/{null_file_name(key)}.tsv"


def null_set_source(wildcards):
    """The key of the null set named wildcards.key and the population of a
    window that has it, from the facts files made so far: a null-set job is
    asked for by a window that has the key only, whose facts file exists by
    then. (Read from the files themselves, not through the checkpoint: a
    cluster job's own Snakemake knows no checkpoint of the run.) Windows of
    populations with different size histories have different keys, so any
    population with the key has its history."""
    for path in sorted(glob.glob("results/*/*/facts.tsv")):
        for key in read_facts(path, os.path.getmtime(path)).values():
            if key is not None and null_file_name(key) == wildcards.key:
                return key, path.split("/")[1]
    raise WorkflowError(
        f"{null_set_path(wildcards.key)}: no window of a facts file has this null set"
    )


def null_set_key(wildcards):
    return null_set_source(wildcards)[0]


def null_set_history(wildcards):
    """The size-history options of the null set's population."""
    return history_words(null_set_source(wildcards)[1])


def null_set_history_input(wildcards):
    h = config["history"].get(null_set_source(wildcards)[1]) or {}
    return [h[k] for k in HISTORY_FILES if k in h]


def window_null_inputs(wildcards):
    """The facts and the null set of a window (calibrate: N), or nothing."""
    if not CALIBRATED:
        return {}
    path, keys = window_keys(wildcards.population, wildcards.chrom)
    key = keys.get(int(wildcards.window))
    return {"facts": path, "nulls": [null_set_path(key)] if key is not None else []}


def window_null_options(wildcards, input):
    """--facts and --nulls of a window job (calibrate: N)."""
    # Before the facts checkpoint ran, the inputs are its output alone; the
    # job is made again once it has run.
    facts = getattr(input, "facts", None)
    if not CALIBRATED or facts is None:
        return []
    words = ["--facts", facts]
    nulls = getattr(input, "nulls", [])
    if nulls:
        words += ["--nulls", nulls[0]]
    return words


# --- Targets. ---


def final_outputs(wildcards):
    """The results of every population and chromosome, and the window results
    they come from, so that a window result that is missing is made again,
    and so are the results of its chromosome. A plan not known yet adds
    itself here in place of its windows (which come once it is), so that all
    plans run at once."""
    suffixes = ["hotspots.bed", "background.bedGraph", "windows.tsv"] + map_suffixes()
    if config["plot"]:
        suffixes.append("svg")
    files = []
    for population in config["populations"]:
        for chrom in chromosomes():
            files += expand(
                "results/{population}/{chrom}.{suffix}",
                population=population,
                chrom=chrom,
                suffix=suffixes,
            )
            try:
                files += parts_of(population, chrom)
            except IncompleteCheckpointException:
                # The plan itself, so that this job is made again once the
                # plan is known (or found up to date), with its windows.
                files.append(f"results/{population}/{chrom}/plan.tsv")
    return files
