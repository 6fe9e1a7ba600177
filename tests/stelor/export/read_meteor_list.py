#!/usr/bin/python3
"""Reads a meteors.csv with Python's csv module and prints its header and one line per row with
the fields blank separated ("-" for an empty field), for the end-to-end test to compare."""
import csv
import sys

with open(sys.argv[1], newline="", encoding="ascii") as f:
    reader = csv.DictReader(f)
    print(" ".join(reader.fieldnames))
    for row in reader:
        if None in row or any(v is None for v in row.values()):
            sys.exit("row %d: wrong number of fields" % reader.line_num)
        print(" ".join(v if v != "" else "-" for v in row.values()))
