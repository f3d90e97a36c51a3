#!/usr/bin/env python3
"""Converts the first sample of an ms-format simulation (as scrm writes it
with -SC abs: positions in bp along the locus) into a phased VCF: haplotypes
2k and 2k+1 form sample k, positions are rounded up to whole bp (1-based), a
site whose bp equals the previous site's is dropped. Usage:
ms_to_vcf.py CHROM LENGTH_BP < sim.txt > out.vcf"""
import math
import sys


def main():
    chrom, length = sys.argv[1], int(sys.argv[2])
    lines = iter(sys.stdin)
    for line in lines:
        if line.startswith("segsites:"):
            break
    else:
        sys.exit("ms_to_vcf: no segsites line")
    pos = next(lines).split()[1:]
    haps = []
    for line in lines:
        line = line.strip()
        if not line:
            if haps:
                break
            continue
        if line.startswith("//"):
            break
        haps.append(line)
    if len(haps) % 2:
        sys.exit("ms_to_vcf: an odd number of haplotypes")
    out = sys.stdout
    out.write("##fileformat=VCFv4.2\n##contig=<ID=%s,length=%d>\n" % (chrom, length))
    out.write('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n')
    out.write("#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t")
    out.write("\t".join("s%d" % k for k in range(len(haps) // 2)) + "\n")
    last = 0
    dropped = 0
    for k, p in enumerate(pos):
        bp = max(1, min(length, int(math.ceil(float(p)))))
        if bp <= last:
            dropped += 1
            continue
        last = bp
        gts = "\t".join(haps[2 * i][k] + "|" + haps[2 * i + 1][k] for i in range(len(haps) // 2))
        out.write("%s\t%d\t.\tA\tG\t.\tPASS\t.\tGT\t%s\n" % (chrom, bp, gts))
    sys.stderr.write("ms_to_vcf: %d sites, %d dropped at a repeated bp\n" % (len(pos) - dropped, dropped))


main()
