#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets under corpus/<target>/."""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def table(n, num_rate, max_rate, eol="\n"):
    rows = []
    p = n // 2
    for a in range(1, p + 1):
        for b in range(1, a + 1):
            for c01 in range(b + 1):
                c11 = b - c01
                c10 = a - c11
                c00 = n - a - b + c11
                rows.append((c00, c10, c01, c11))
    grid = [max_rate * k / (num_rate - 1) for k in range(num_rate)]
    out = [f"{n} {len(rows)}", "1 0.001", f"{num_rate} {max_rate:g}", "",
           "Type 00 01 10 11 Rho " + " ".join(f"{g:g}" for g in grid)]
    for r, cfg in enumerate(rows):
        lik = [-(1 + 0.37 * r) - 0.8 * math.sin(0.05 * (r + 1) * k) for k in range(num_rate)]
        out.append(f"{r + 1} # {cfg[0]} {cfg[1]} {cfg[2]} {cfg[3]} : " +
                   " ".join(f"{v:.6g}" for v in lik))
    return eol.join(out) + eol


HAPS = ["0101010101", "1010101010", "0011001100", "1100110011", "0110011001",
        "0001111000"]


def sites(eol="\n", rows=HAPS, missing=False):
    out = [f"{len(rows)} {len(rows[0])} 1"]
    for h, r in enumerate(rows):
        if missing and h == 2:
            r = r[:3] + "?" + r[4:]
        out += [f">s{h}", r]
    return eol.join(out) + eol


def genotypes():
    out = [f"3 {len(HAPS[0])} 2"]
    for i in range(3):
        a, b = HAPS[2 * i], HAPS[2 * i + 1]
        out += [f">g{i}", "".join(x if x == y else "2" for x, y in zip(a, b))]
    return "\n".join(out) + "\n"


def locs(eol="\n", n=10):
    return f"{n} 10.0 L" + eol + eol.join(f"{k + 0.5:.3f}" for k in range(n)) + eol


def write(target, name, text):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(text.encode("latin-1"))


write("table", "n4", table(4, 3, 20.0))
write("table", "n6_crlf", table(6, 5, 50.0, "\r\n"))
write("table", "odd_layout",
      "2\n2 1\r\n 0.01\n5 100.0\r\nLabel: Our Rho 0.5 1 2 4 8\n"
      "12 # 1 0 0 1 junk : -1 -2\n -3 -4 -5\r\n#0 1 1 0:-6 -7 -8 -9 -10\n")
write("seq", "haploid", sites())
write("seq", "missing_crlf", sites("\r\n", missing=True))
write("seq", "diploid", genotypes())
write("seq", "multiline", "2 6 1\n>a name\n010\n1?1\n>b\n11\n0022xyz\n")
write("locs", "plain", locs())
write("locs", "crlf", locs("\r\n"))
write("locs", "spread", "4 2.5 L 0.1\n0.2\n\n0.2 2.4 9")
t6 = table(6, 5, 50.0)
write("run", "haploid", t6 + "\0" + locs() + "\0" + sites() + "\0")
write("run", "diploid", t6 + "\0" + locs() + "\0" + genotypes() + "\0")
write("run", "options", t6 + "\0" + locs() + "\0" + sites(missing=True) + "\0-F 0.1 -W 3 -T 2 -P 20000")
write("run", "crlf", table(6, 5, 50.0, "\r\n") + "\0" + locs("\r\n") + "\0" + sites("\r\n") + "\0-T 0.5")
write("run", "monomorphic", t6 + "\0" + locs() + "\0" +
      sites(rows=[r[:4] + "0" + r[5:] for r in HAPS]) + "\0-F -1")


def vcf(records, samples=("a", "b", "c"), contig="c1"):
    head = ["##fileformat=VCFv4.2", f"##contig=<ID={contig},length=100000>",
            "##FILTER=<ID=q10,Description=\"low\">",
            "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">",
            "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t" + "\t".join(samples)]
    return "\n".join(head + records) + "\n"


def phased_records(n, chrom="c1", sep="|", step=37):
    out = []
    for k in range(n):
        calls = []
        for s in range(3):
            a = HAPS[2 * s][k % 10]
            b = HAPS[2 * s + 1][(k * 3) % 10]
            calls.append(f"{a}{sep}{b}")
        out.append(f"{chrom}\t{100 + k * step}\t.\tA\tG\t.\tPASS\t.\tGT\t" + "\t".join(calls))
    return out


write("vcf", "phased", vcf(phased_records(80)))
write("vcf", "unphased", vcf(phased_records(60, sep="/")))
write("vcf", "two_chromosomes", vcf(phased_records(30) + phased_records(30, chrom="c2")))
write("vcf", "mixed_records", vcf([
    "c1\t100\t.\tA\tG\t.\tPASS\t.\tGT\t0|1\t0|0\t1|1",
    "c1\t100\t.\tAT\tA\t.\tPASS\t.\tGT\t0|1\t0|0\t1|1",
    "c1\t200\t.\tA\tG\t.\tq10\t.\tGT\t0|1\t0|0\t1|1",
    "c1\t300\t.\tC\tT\t.\t.\t.\tGT\t0|1\t0|0\t1|0",
    "c1\t400\t.\tAC\tGT\t.\tPASS\t.\tGT\t0|1\t0|0\t1|1",
    "c1\t500\t.\tA\t<DEL>\t.\tPASS\t.\tGT\t0|1\t0|0\t1|1",
    "c1\t600\t.\tA\tC,G\t.\tPASS\t.\tGT\t0|1\t0|2\t1|1",
    "c1\t700\t.\tA\tC\t.\tPASS\t.\tGT\t0|1\t0|0\t1|1",
    "c1\t700\t.\tA\tG\t.\tPASS\t.\tGT\t0|0\t0|0\t0|1",
    "c1\t1000\t.\tT\tC\t.\tPASS\t.\tGT\t.|1\t./.\t1|0",
    "c1\t1100\t.\tT\tC\t.\tPASS\t.\tGT\t1|1\t0|1\t."]))
write("vcf", "haploid", vcf([f"c1\t{10 + 7 * k}\t.\tC\tT\t.\t.\t.\tGT\t{k % 2}\t{(k // 2) % 2}\t1|{k % 2}"
                             for k in range(40)]))

# Size histories: the first byte chooses the reader (0 smc++ CSV, 1 MSMC,
# 2 plain table, 3 --sizes text).
write("history", "smcpp_steps", "\0label,x,y,plot_type,plot_num\npop,0,10000,path,0\npop,2000,10000,path,0\n"
      "pop,6000,1000,path,0\npop,20000,20000,path,0\n")
write("history", "smcpp_runs", "\0label,x,y,plot_type,plot_num\r\nA,0,5000,path,0\r\nA,5000,5000,path,0\r\n"
      "A,5000,500,path,0\r\nA,25000,500,path,0\r\nB,0,7,path,1\r\n")
write("history", "msmc2_cross", "\1time_index\tleft_time_boundary\tright_time_boundary\tlambda_00\tlambda_01\tlambda_11\n"
      "0\t0\t2e-05\t2500\t100\t3000\n1\t2e-05\t6e-05\t25000\t200\t3000\n2\t6e-05\tinf\t1250\t300\t3000\n")
# An epoch whose start overflows once scaled (6e305 / mu): refused, not kept as inf.
write("history", "msmc_start_overflow", "\1time_index\tleft_time_boundary\tright_time_boundary\tlambda_00\tlambda_01\tlambda_11\n"
      "0\t0\t2e-05\t2500\t100\t3000\n1\t2e-05\t6e-05\t25000\t200\t3000\n2\t6e305\tinf\t125030\t0\t3000\n")
write("history", "plain", "\2# a bottleneck\nyears size\n250 10000  # now\n\n5000 1000\n20000 30000\n")
write("history", "sizes", "\3" + "0:1,0.05:0.1,0.15:1,0.5:2")

# The scan's outputs as quenzar-plot reads them: the first byte chooses the
# reader (0 hotspots BED, 1 background bedGraph, 2 windows table).
BED_HEAD = ("# quenzar-scan hotspots: BED6+5\n# options: -F 0.05 -W 20 -T 35 -P 30000\n"
            "#chrom\tstart\tend\tname\tscore\tstrand\trate\tgain\tbackground\twindow\tflag")
write("outputs", "hotspots", "\0track name=hot\n" + BED_HEAD + "\n"
      "c1\t23976\t25976\tc1_hs1\t684\t.\t150.000\t68.431\t0.304\t3\trate_at_max\n"
      "c1\t48797\t50997\tc1_hs2\t1000\t.\t49.395\t115.545\t0.126\t4\t.\n")
write("outputs", "hotspots_calibrated", "\0" + BED_HEAD + "\tp_value\tq_value\r\n"
      "c1\t74106\t75106\tc1_hs3\t663\t.\t90.154\t66.276\t0.015\t6\tbackground_at_min\t0.1667\t.\r\n")
write("outputs", "background", "\1track type=bedGraph name=quenzar_background\n"
      "c1\t33\t14630\t0.166\nc1\t14630\t23428\t0.241\n\n# a gap\nc2\t0\t99039\t0.055\n")
WIN_HEAD = ("window\tchrom\tfirst_bp1\tlast_bp1\tcore_from_bp1\tcore_to_bp1\trecords\tkept\tselected\tsamples\t"
            "haplotypes\tmode\tbackground\tbackground_flag\thotspots\tfound\tseconds\tstatus\treason\tnext_gap")
write("outputs", "windows", "\2" + WIN_HEAD + "\n"
      "1\tc1\t34\t17130\t1\t14630\t97\t97\t97\t12\t12\thaplotypes\t0.166\t.\t0\t0\t0.02\tok\t.\t.\n"
      "2\tc1\t12769\t24008\t14631\t23428\t97\t97\t97\t12\t12\thaplotypes\t0.015\tat_min\t1\t1\t0.04\tok\t.\t"
      "c1:24009-30000\n"
      "3\tc1\t.\t.\t.\t.\t0\t0\t0\t12\t.\t.\t.\t.\t0\t0\t0.00\tfailed\ttoo few SNPs\t.\n")
write("outputs", "windows_earlier", "\2window\tchrom\tfirst_bp\tlast_bp\tcore_from\tcore_to\tstatus\treason\t"
      "threshold\n1\tc1\t10\t900\t10\t900\tok\t.\tinf\n2\tc1\t901\t2000\t901\t2000\tok\t.\t35.000\n")

# The tools' strict table reader: the published layout with every canonical
# row, the size history's record, line ends of either kind.
write("lktable", "n4", table(4, 3, 20.0))
write("lktable", "n6_crlf", table(6, 5, 50.0, "\r\n"))
t5 = table(5, 4, 30.0).split("\n")
write("lktable", "n5_sizes", "\n".join(t5[:3] + ["sizes 0:1,0.05:0.1,0.15:2"] + t5[3:]))
# A header claiming the 70,875,625 rows of 1,500 haplotypes in a few bytes:
# refused at its first row, without memory for the rows it claims.
write("lktable", "claims_more_rows", "1500 70875625\n1 0.001\n2 10\n\nType 00 01 10 11 Rho 0 10\n"
      "1 # 1 2 3 4 : -1 -1\n")
# A background rate of 180 digits: written whole by the bedGraph writer, it
# reads back as itself.
write("outputs", "background_long_rate", "\1track type=bedGraph\nc1\t14630\t23428\t" + "1" * 60 + "2" * 60 +
      "1" * 60 + ".2\n")

# The files of a scan in steps as its jobs pass them on: the first byte
# chooses the reader (plan, window result, facts, null set).
write("steps", "plan", "\0"
      "#quenzar-scan plan\n"
      "#options\t-F 0.05 -W 20 -T 15 -P 30000 --window-snps 300 --overlap-snps 40 --max-gap 200 --calibrate 9 --seed 1\n"
      "#history\t0:1 (constant size)\n"
      "#table_history\tnone recorded (taken as constant size)\n"
      "#samples\tind1,ind2,ind3,ind4,ind5,ind6\n"
      "#table\t12\t0.002\n"
      "#stretch\t0\tsim\t1\t200000\thaplotypes\t2,2,2,2,2,2\t1071\t1071\t0,0,0,0,0,0,0,0,0,0\t.\n"
      "window\tchrom\tfirst_bp\tlast_bp\tcore_from\tcore_to\trecords\tkept\tselected\tsamples\tmode\ttable_hap\tmem_mb\tnext_gap\tstretch\n"
      "1\tsim\t27\t43923\t1\t41760\t298\t298\t298\t6\thaplotypes\t12\t18\t.\t0\n"
      "2\tsim\t38824\t91746\t41761\t83401\t298\t298\t298\t6\thaplotypes\t12\t19\t.\t0\n"
      "3\tsim\t75715\t161056\t83402\t157185\t297\t297\t297\t6\thaplotypes\t12\t19\t.\t0\n"
      "4\tsim\t152856\t199377\t157186\t200000\t298\t298\t298\t6\thaplotypes\t12\t18\t.\t0\n")
write("steps", "window_calibrated", "\1"
      "#quenzar-scan window\t1\n"
      "status\tok\n"
      "reason\t.\n"
      "selected\t298\n"
      "background\t45\n"
      "whole\t74\n"
      "seconds\t0.145241541\n"
      "calibration\tn12:hap:s25:l11:r12:m-1\t9\t14.712280520769037\t59.925605915728049\t59.925605915728049\t15\t-1\n"
      "check\t0.71688746270568016\t0.33355491109429231\t-0.61030404743265254\t0.4375289643195957\t0.28523489932885904\t0.28716216216216217\t0.48648648648648651\t0.46081694982926363\t0.19573529670216028\t1.3673832449626233\t0\t1\t0\n"
      "first\t40827\t42427\t116\t22.179066066392032\t1\t0.29999999999999999\n"
      "call\t40827\t42427\t116\t22.179066066392032\t1\t0.29999999999999999\n"
      "call\t15627\t16427\t132\t20.829003488721384\t1\t0.29999999999999999\n"
      "call\t22627\t24627\t104\t17.116963631607447\t1\t0.40000000000000002\n"
      "call\t2827\t3627\t127\t16.806421908708103\t1\t0.40000000000000002\n"
      "snps\t27,144,239,288,469,531,630,687,715,762,788,810\n")
write("steps", "window_failed", "\1"
      "#quenzar-scan window\t3\n"
      "status\tfailed\n"
      "reason\ttoo few SNPs\n"
      "selected\t4\n"
      "background\t-1\n"
      "whole\t-1\n"
      "seconds\t0.001\n"
      "snps\t17,90,1022\n")
write("steps", "facts", "\2"
      "#quenzar-scan facts\n"
      "#options\t-F 0.05 -W 20 -T 15 -P 30000 --window-snps 300 --overlap-snps 40 --max-gap 200 --calibrate 9 --seed 1\n"
      "window\tstatus\ttable_hap\tmode\tsites\tlength_kb\twhole_rate\tmissing\tnull_set\n"
      "1\tok\t12\thaplotypes\t298\t43.896000000000001\t74\t0\tn12:hap:s25:l11:r12:m-1\n"
      "2\tok\t12\thaplotypes\t298\t52.921999999999997\t81\t0\tn12:hap:s25:l11:r13:m-1\n"
      "3\tok\t12\thaplotypes\t297\t85.340999999999994\t50\t0\tn12:hap:s25:l13:r8:m-1\n"
      "4\tok\t12\thaplotypes\t298\t46.521000000000001\t29\t0\tn12:hap:s25:l11:r4:m-1\n")
write("steps", "null_set", "\3"
      "#quenzar-scan null set\tn12:hap:s25:l11:r12:m-1\n"
      "#options\t-F 0.05 -W 20 -T 15 -P 30000 --window-snps 300 --overlap-snps 40 --max-gap 200 --calibrate 9 --seed 1\n"
      "#rate\t0.71688746270568016\t0.11570779361779118\n"
      "#gains\t9\n"
      "59.925605915728049\n"
      "22.716105487911477\n"
      "18.558837423768182\n"
      "16.655427290927584\n"
      "14.712280520769037\n"
      "12.737757924840572\n"
      "11.289102450811816\n"
      "10.555118451114151\n"
      "6.0730076803145856\n"
      "#log_fit\t9\n"
      "-1.5152842659471706\n"
      "-1.3764349136058207\n"
      "-0.91360373913465587\n"
      "-0.26564009487502466\n"
      "-0.17307385998079183\n"
      "-0.03422450763944216\n"
      "0.05834172725479056\n"
      "0.10462484470190735\n"
      "0.19719107959614021\n"
      "#tajima_d\t9\n"
      "-0.61030404743265254\n"
      "-0.52729295407631538\n"
      "-0.38020312198879552\n"
      "-0.17413172356913997\n"
      "0.086552236269146002\n"
      "0.10038741849520366\n"
      "0.1120380982645124\n"
      "0.22199138858737141\n"
      "0.4375289643195957\n"
      "#singletons\t9\n"
      "0.28716216216216217\n"
      "0.29054054054054052\n"
      "0.29391891891891891\n"
      "0.29729729729729731\n"
      "0.30067567567567566\n"
      "0.34121621621621623\n"
      "0.38513513513513514\n"
      "0.46959459459459457\n"
      "0.48648648648648651\n"
      "#selected\t9\n"
      "296\n"
      "296\n"
      "296\n"
      "296\n"
      "296\n"
      "296\n"
      "296\n"
      "296\n"
      "296\n")
# A memory estimate of 40 digits: written whole by the plan's writer, it
# reads back as itself.
write("steps", "plan_large_memory", "\0#quenzar-scan plan\n#options\t-W 20\n"
      "#stretch\t0\tc1\t1\t100\thaplotypes\t2,1\t12\t9\t0,0,0,0,0,0,0,0,0,0\t.\n"
      "window\tchrom\tfirst_bp\tlast_bp\tcore_from\tcore_to\trecords\tkept\tselected\tsamples\tmode\t"
      "table_hap\tmem_mb\tnext_gap\tstretch\n"
      "1\tc1\t10\t90\t1\t100\t5\t4\t4\t2\thaplotypes\t4\t" + "9" * 40 + "\t.\t0\n")
