SiC (3C) and Zn, Cu K-alpha1                                          
 ncom
    2
 ncfu natm nset npof nxtp   ph   pk   pl
    4    2    0    0    0    0    0    1

   No. Atom       an  vn asf  ne      ia  ix  iy  iz  iB  nr    atom wt.
    1  Si1        14   0   1   4       0   0   0   0   1   0    28.08550
    2  C1          6   0   2   4       0   0   0   0   1   0    12.01070

   No. Atom            g           x           y           z           B
    1  Si1       1.00000    0.000000    0.000000    0.000000      0.2000
                 0.00000    0.000000    0.000000    0.000000      0.0000
    2  C1        1.00000    0.250000    0.250000    0.250000      0.2000
                 0.00000    0.000000    0.000000    0.000000      0.0000
       Scale        OATM       
    1.758434    0.000000
    0.000000    0.000000
 ncfu natm nset npof nxtp   ph   pk   pl
    2    1    0    5    1    0    0    1

   No. Atom       an  vn asf  ne      ia  ix  iy  iz  iB  nr    atom wt.
    1  Zn1        30   0   3   2       0   0   0   0   1   0    65.38000

   No. Atom            g           x           y           z           B
    1  Zn1       1.00000    0.333333    0.666667    0.250000      1.1000
                 0.00000    0.000000    0.000000    0.000000      0.0000
       Scale        OATM       
    1.758434    0.000000
    0.000000    0.000000
          G1       
    1.000000
    0.000000
