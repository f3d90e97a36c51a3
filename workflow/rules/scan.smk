# The scan in steps: plan the windows of a population's chromosome, analyse
# each window alone, merge the windows into the files of a one-process scan.


checkpoint chromosomes:
    input:
        vcf=config["vcf"] if isinstance(config["vcf"], str) else [],
    output:
        names="resources/chromosomes.txt",
    log:
        "logs/chromosomes.log",
    benchmark:
        "benchmarks/chromosomes.tsv"
    params:
        scan=SCAN,
        script=script("list_chromosomes.sh"),
    shell:
        "bash {params.script:q} {params.scan:q} {input.vcf:q} {output.names:q} > {log:q} 2>&1"


checkpoint plan:
    input:
        vcf=vcf_of,
        table=config["table"],
        exclude=exclude_input,
        history=history_input,
    output:
        plan="results/{population}/{chrom}/plan.tsv",
    log:
        "logs/plan/{population}/{chrom}.log",
    benchmark:
        "benchmarks/plan/{population}/{chrom}.tsv"
    params:
        scan=SCAN,
        samples=sample_options,
        options=ANALYSIS_OPTIONS,
        history=history_options,
    shell:
        "{params.scan:q} --vcf {input.vcf:q} --region {wildcards.chrom:q} --table {input.table:q}"
        " {params.samples:q} {params.options:q} {params.history:q} --make-plan {output.plan:q} --quiet > {log:q} 2>&1"


# calibrate: N. The facts of every window of a plan: each window analysed to
# its first choice, for its one-rate fit, and the key of its null set.
checkpoint facts:
    input:
        vcf=vcf_of,
        table=config["table"],
        exclude=exclude_input,
        history=history_input,
        plan="results/{population}/{chrom}/plan.tsv",
    output:
        facts="results/{population}/{chrom}/facts.tsv",
    log:
        "logs/facts/{population}/{chrom}.log",
    benchmark:
        "benchmarks/facts/{population}/{chrom}.tsv"
    threads: NULL_THREADS
    params:
        scan=SCAN,
        samples=sample_options,
        options=ANALYSIS_OPTIONS,
        history=history_options,
    shell:
        "{params.scan:q} --vcf {input.vcf:q} --table {input.table:q} {params.samples:q}"
        " {params.options:q} {params.history:q} --plan {input.plan:q} --make-facts {output.facts:q} --threads {threads}"
        " --quiet > {log:q} 2>&1"


# calibrate: N. One null set, for every window of every population and
# chromosome that has its key, its replicates on the job's threads.
rule null_set:
    input:
        table=config["table"],
        history=null_set_history_input,
    output:
        nulls="results/null_sets/{key}.tsv",
    log:
        "logs/null_set/{key}.log",
    benchmark:
        "benchmarks/null_set/{key}.tsv"
    threads: NULL_THREADS
    params:
        scan=SCAN,
        key=null_set_key,
        options=ANALYSIS_OPTIONS,
        history=null_set_history,
    shell:
        "{params.scan:q} --table {input.table:q} {params.options:q} {params.history:q} --null-set {params.key:q}"
        " --threads {threads} --out {output.nulls:q} --quiet > {log:q} 2>&1"


rule window:
    input:
        unpack(window_null_inputs),
        vcf=vcf_of,
        table=config["table"],
        exclude=exclude_input,
        history=history_input,
        plan="results/{population}/{chrom}/plan.tsv",
    output:
        part="results/{population}/{chrom}/windows/{window}.part",
    log:
        "logs/window/{population}/{chrom}/{window}.log",
    benchmark:
        "benchmarks/window/{population}/{chrom}/{window}.tsv"
    threads: 1
    resources:
        mem_mb=window_mem_mb,
    params:
        scan=SCAN,
        samples=sample_options,
        options=ANALYSIS_OPTIONS,
        history=history_options,
        nulls=window_null_options,
    shell:
        "{params.scan:q} --vcf {input.vcf:q} --table {input.table:q} {params.samples:q}"
        " {params.options:q} {params.history:q} --plan {input.plan:q} --window {wildcards.window:q} {params.nulls:q} --threads 1"
        " --out {output.part:q} --quiet > {log:q} 2>&1"


rule merge:
    input:
        plan="results/{population}/{chrom}/plan.tsv",
        parts=window_parts,
    output:
        bed="results/{population}/{chrom}.hotspots.bed",
        bedgraph="results/{population}/{chrom}.background.bedGraph",
        windows="results/{population}/{chrom}.windows.tsv",
        **MAP_OUTPUTS,
    log:
        "logs/merge/{population}/{chrom}.log",
    benchmark:
        "benchmarks/merge/{population}/{chrom}.tsv"
    params:
        scan=SCAN,
        prefix=lambda wildcards, output: output.bed[: -len(".hotspots.bed")],
        options=CALIBRATION_OPTIONS + MAP_OPTIONS,
    shell:
        "{params.scan:q} --plan {input.plan:q} --merge --out {params.prefix:q} {params.options:q}"
        " --quiet {input.parts:q} > {log:q} 2>&1"
