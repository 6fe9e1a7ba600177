# Prints dBase tables as an independent reader (Debian's python3-dbfread) sees them: per table a
# line with its name, version, record count, header and record length and the field list, then
# one line per record with the values separated by tabs.
import sys
from dbfread import DBF
for path in sys.argv[1:]:
    t = DBF(path, encoding='ascii', char_decode_errors='strict')
    h = t.header
    print('table', path.rsplit('/', 1)[-1], h.dbversion, h.numrecords, h.headerlen, h.recordlen,
          ' '.join('%s:%s%d.%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))
    for r in t:
        print('\t'.join(str(v) for v in r.values()))
