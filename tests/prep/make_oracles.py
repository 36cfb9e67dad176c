# Prints the reference numbers of symmetry_oracle_test.cpp, computed by cctbx (Debian
# python3-cctbx): for each space group and cell, the number of general positions, whether
# the inversion centre lies at the origin, every symmetry-independent reflection down to
# d_min with systematic absences removed (d* and powder multiplicity), the number of
# absent reflections with |h|, |k|, |l| <= 4, and site multiplicities.
# Run with /usr/bin/python3; the tests do not need it.
from cctbx import crystal, miller, sgtbx

groups = [
    ("P -1", "P -1", (5.1, 6.3, 7.4, 81.5, 95.3, 103.7), 1.6),
    ("P 1 21/c 1", "P 1 21/c 1", (5.2, 6.1, 7.3, 90, 104.3, 90), 1.5),
    ("P 1 1 21/b", "P 1 1 21/b", (5.2, 6.1, 7.3, 90, 90, 104.3), 1.5),
    ("P n m a", "P n m a", (7.1, 5.3, 6.2, 90, 90, 90), 1.3),
    ("I 41/a:2", "I 41/a :2", (5.3, 5.3, 11.7, 90, 90, 90), 1.2),
    ("I 41/a m d:2", "I 41/a m d :2", (3.8, 3.8, 9.5, 90, 90, 90), 0.9),
    ("R -3:H", "R -3 :H", (5.0, 5.0, 13.8, 90, 90, 120), 1.2),
    ("P -3 m 1", "P -3 m 1", (4.1, 4.1, 6.7, 90, 90, 120), 1.1),
    ("P -3 1 m", "P -3 1 m", (4.1, 4.1, 6.7, 90, 90, 120), 1.1),
    ("R -3 m:H", "R -3 m :H", (3.0, 3.0, 14.1, 90, 90, 120), 0.9),
    ("R -3 m:R", "R -3 m :R", (5.1, 5.1, 5.1, 57.3, 57.3, 57.3), 1.0),
    ("R -3:R", "R -3 :R", (5.1, 5.1, 5.1, 57.3, 57.3, 57.3), 1.1),
    ("P 63/m", "P 63/m", (6.4, 6.4, 4.9, 90, 90, 120), 1.2),
    ("P 63/m m c", "P 63/m m c", (2.6648, 2.6648, 4.9467, 90, 90, 120), 0.75),
    ("P a -3", "P a -3", (5.4, 5.4, 5.4, 90, 90, 90), 0.9),
    ("F -4 3 m", "F -4 3 m", (4.3596, 4.3596, 4.3596, 90, 90, 90), 0.6),
    ("F m -3 m", "F m -3 m", (5.64, 5.64, 5.64, 90, 90, 90), 0.6),
    ("F d -3 m:1", "F d -3 m :1", (8.1, 8.1, 8.1, 90, 90, 90), 0.9),
    ("F d -3 m:2", "F d -3 m :2", (8.1, 8.1, 8.1, 90, 90, 90), 0.9),
]

for gemmi_name, cctbx_name, cell, d_min in groups:
    sym = crystal.symmetry(unit_cell=cell, space_group_symbol=cctbx_name)
    sg = sym.space_group()
    ms = miller.build_set(sym, anomalous_flag=False, d_min=d_min)
    rows = sorted((round(1.0 / d, 5), m) for d, m in zip(ms.d_spacings().data(), ms.multiplicities().data()))
    absent = sum(1 for h in range(-4, 5) for k in range(-4, 5) for l in range(-4, 5)
                 if (h, k, l) != (0, 0, 0) and sg.is_sys_absent((h, k, l)))
    print('  {"%s", {%s}, %s, %d, %s, %d,\n   {%s}},' % (
        gemmi_name, ", ".join(str(c) for c in cell), d_min, sg.order_z(),
        "true" if sg.is_origin_centric() else "false", absent,
        ", ".join("{%.5f, %d}" % r for r in rows)))

sites = [
    ("F -4 3 m", (4.3596,) * 3 + (90,) * 3, (0, 0, 0)),
    ("F -4 3 m", (4.3596,) * 3 + (90,) * 3, (0.25, 0.25, 0.25)),
    ("F -4 3 m", (4.3596,) * 3 + (90,) * 3, (0.1, 0.1, 0.1)),
    ("F -4 3 m", (4.3596,) * 3 + (90,) * 3, (0.1, 0.1, 0.3)),
    ("F m -3 m", (5.64,) * 3 + (90,) * 3, (0.2, 0, 0)),
    ("F m -3 m", (5.64,) * 3 + (90,) * 3, (0.25, 0.25, 0.25)),
    ("P 63/m m c", (2.6648, 2.6648, 4.9467, 90, 90, 120), (1 / 3, 2 / 3, 0.25)),
    ("P 63/m m c", (2.6648, 2.6648, 4.9467, 90, 90, 120), (0.15, 0.3, 0.25)),
    ("P 63/m m c", (2.6648, 2.6648, 4.9467, 90, 90, 120), (0.15, 0.3, 0.07)),
    ("P n m a", (7.1, 5.3, 6.2, 90, 90, 90), (0.1, 0.25, 0.3)),
    ("P n m a", (7.1, 5.3, 6.2, 90, 90, 90), (0.1, 0.2, 0.3)),
    ("R -3 m :H", (3.0, 3.0, 14.1, 90, 90, 120), (0, 0, 0.2)),
    ("R -3 m :H", (3.0, 3.0, 14.1, 90, 90, 120), (0.1, -0.1, 0.2)),
    ("P 1 21/c 1", (5.2, 6.1, 7.3, 90, 104.3, 90), (0.5, 0, 0)),
    ("I 41/a m d :2", (3.8, 3.8, 9.5, 90, 90, 90), (0, 0.25, 0.2)),
]
for name, cell, site in sites:
    sym = crystal.symmetry(unit_cell=cell, space_group_symbol=name)
    ss = sgtbx.site_symmetry(sym.unit_cell(), sym.space_group(), site, min_distance_sym_equiv=0.01)
    print('  site "%s" %s multiplicity %d special %s' % (name, site, ss.multiplicity(), ss.special_op()))
