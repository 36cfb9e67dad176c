mini: one cubic phase, Si and C, for the two-peak test pattern        
 ncom
    1
 ncfu natm nset npof nxtp   ph   pk   pl
    1    2    0    0    0    0    0    1

   No. Atom       an  vn asf  ne      ia  ix  iy  iz  iB  nr    atom wt.
    1  Si         14   0   1   1       0   0   0   0   0   0    28.08550
    2  C           6   0   2   1       0   0   0   0   0   0    12.01100

   No. Atom            g           x           y           z           B
    1  Si        1.00000    0.000000    0.000000    0.000000      0.5000
                 0.00000    0.000000    0.000000    0.000000      0.0000
    2  C         1.00000    0.250000    0.250000    0.250000      0.5000
                 0.00000    0.000000    0.000000    0.000000      0.0000
       Scale        OATM       
    1.000000    0.000000
    0.000000    0.000000
