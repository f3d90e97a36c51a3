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


rule window:
    input:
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
    shell:
        "{params.scan:q} --vcf {input.vcf:q} --table {input.table:q} {params.samples:q}"
        " {params.options:q} {params.history:q} --plan {input.plan:q} --window {wildcards.window:q} --threads 1"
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
