#!/usr/bin/python3
"""Writes the dBase tables of the dataset adapter tests with python3-dbf (an independent writer).

Usage: make_reportdb_dbf.py OUTDIR
"""
import os
import shutil
import sys

import dbf


def people(path, extra_field=False):
    spec = 'name C(20); city C(15); qty N(5,0); notes M'
    if extra_field:
        spec += '; zip C(5)'
    t = dbf.Table(path, spec, dbf_type='db3', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    rows = [('Müller', 'Zürich', 3, 'memo bytes'),
            ('Smith', 'Lyon', 5, ''),
            ('Øre', 'Malmö', 7, 'x')]
    for row in rows:
        t.append(row + (('12345',) if extra_field else ()))
    t.close()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    people(os.path.join(out, 'people.dbf'))
    people(os.path.join(out, 'people2.dbf'), extra_field=True)
    # The same table without a language driver: its cp1252 bytes are read as host (UTF-8) text.
    shutil.copy(os.path.join(out, 'people.dbf'), os.path.join(out, 'nocp.dbf'))
    shutil.copy(os.path.join(out, 'people.dbt'), os.path.join(out, 'nocp.dbt'))
    with open(os.path.join(out, 'nocp.dbf'), 'r+b') as f:
        f.seek(29)
        f.write(b'\x00')
    t = dbf.Table(os.path.join(out, 'empty.dbf'), 'name C(10)', dbf_type='db3')
    t.open(dbf.READ_WRITE)
    t.close()


if __name__ == '__main__':
    main()
