Fixture: SiC, Zn and a triclinic phase                                
 ncom
    3
 ncfu natm nset npof nxtp   ph   pk   pl
    4    2    1    0    3    0    0    1

   No. Atom       an  vn asf  ne      ia  ix  iy  iz  iB  nr    atom wt.
    1  Si1        14   0   3   4       0   0   0   0   1   0    28.08550
    2    C         6   0   1   4       1   0   0   0   1   0    12.01100

   No. Atom          occ           x           y           z           B
    1  Si1       1.00000    0.000000    0.000000    0.000000      0.2000
                 0.00000    0.000000    0.000000    0.000000      0.0000
    2    C       1.00000    0.250000    0.250000    0.250000      0.3500
                 0.01230    0.000000    0.000000    0.000000      0.0150
       Scale        OATM       
    1.234500    0.100000
    0.012300    0.010000
 ncfu natm nset npof nxtp   ph   pk   pl
    2    1    0    1    7    0    0    1

   No. Atom       an  vn asf  ne      ia  ix  iy  iz  iB  nr    atom wt.
    1  Zn         30   2   5   2       0   1  -1   1   1   0    65.38000

   No. Atom          occ           x           y           z           B
    1  Zn        1.00000    0.333333    0.666667    0.250000      1.1000
                 0.00000    0.000000    0.000000    0.000000      0.0345
       Scale        OATM       
    0.031000   -0.200000
    0.000400    0.000000
          p1          p2          p3          p4          p5          p6
    1.050000    0.100000   -0.200000    0.300000    0.000000    0.000000
    0.004000    0.000000    0.000000    0.000000    0.000000    0.000000
          p7       
    0.010000
    0.000000
 ncfu natm nset npof nxtp   ph   pk   pl
    1    0    3    2    0    1   -1    0

   No. Atom       an  vn asf  ne      ia  ix  iy  iz  iB  nr    atom wt.

   No. Atom          occ           x           y           z           B
       Scale        OATM       
    2.500000    0.000000
    0.000000    0.000000



