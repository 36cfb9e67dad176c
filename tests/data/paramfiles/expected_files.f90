! Writes the expected profile and structural parameter files of the test model with the
! record layouts, as an independent reference for the C++ writer. The same model is set up
! in tests/paramfiles/fixture_model.hpp. Regenerate with:
!   gfortran -o expected_files expected_files.f90 && ./expected_files
! gfortran drops a position item left at the end of a record; the layout rule writes it, so
! a label record of fewer labels than its 6(TR7,A5) holds ends in the seven blanks of the
! next TR7, added here explicitly.
program fixture
  implicit none
  character(len=70) :: title
  character(len=5) :: lbj(6), ltj(5), lcell(6), lfwhm(6), laem(5), latom(5), lso(2), ltex(11)
  real :: bj(6), sbj(6), tj(5), stj(5), cel(3,6), scel(3,6), fw(3,6), sfw(3,6), aem(3,5), saem(3,5)
  integer :: laue(3), make(3), iext(3,9), k, i, j, m, m2, g, ng
  integer :: icmp(5), hkl(5,3), mf(5), ist(5)
  real :: rint(5), rsig(5), dstar(5), lam1, lam2, ysc, v, sv
  ! structure
  integer :: ncfu(3), natm(3), nset(3), npof(3), nxtp(3), po(3,3), codes(3,2,10)
  character(len=6) :: anam(3,2)
  real :: atwt(3,2), ap(3,2,5), sap(3,2,5), sc(3), ssc(3), ot(3), sot(3), xt(3,11), sxt(3,11)

  title = 'Fixture: SiC, Zn and a triclinic phase'
  lam1 = 1.540560; lam2 = 1.544390; ysc = 9.07
  lbj = (/'   b0', '   b1', 'b2   ', '  b3 ', '   b4', '     '/)
  ltj = (/'   t0', '   t1', '   t2', '   t3', '    E'/)
  lcell = (/'    a', '    b', '    c', 'alpha', ' beta', 'gamma'/)
  lfwhm = (/'    U', '    V', '    W', '   a0', '   a1', '   a2'/)
  laem = (/'  eL0', '  eL1', '  eH0', '  eH1', '   e5'/)
  latom = (/'  occ', '    x', '    y', '    z', '    B'/)
  lso = (/'Scale', ' OATM'/)
  ltex = (/'   p1', '   p2', '   p3', '   p4', '   p5', '   p6', '   p7', '   p8', '   p9', '  p10', '  p11'/)
  bj = (/45.123, -1.5, 0.25, 0.0, 0.0, 0.0/)
  sbj = (/0.812, 0.02, 0.0, 0.0, 0.0, 0.0/)
  tj = (/0.012345, -0.001, 0.0, 0.0, 0.5/)
  stj = (/0.000321, 0.0, 0.0, 0.0, 0.0/)
  laue = (/15, 13, 1/)
  make = (/1, 0, 2/)
  iext = 0
  iext(2,:) = (/1, 2, 3, 4, 5, 6, 7, 8, 9/)
  cel = 0.0; scel = 0.0
  cel(1,:) = (/4.3596, 4.3596, 4.3596, 90.0, 90.0, 90.0/)
  scel(1,:) = (/0.00021, 0.0, 0.0, 0.0, 0.0, 0.0/)
  cel(2,:) = (/2.6648, 2.6648, 4.9467, 90.0, 90.0, 120.0/)
  scel(2,:) = (/0.00011, 0.0, 0.00032, 0.0, 0.0, 0.0/)
  cel(3,:) = (/5.1, 6.2, 7.3, 80.5, 95.25, 101.125/)
  scel(3,:) = (/0.001, 0.002, 0.003, 0.01, 0.02, 0.03/)
  fw = 0.0; sfw = 0.0
  fw(1,:) = (/0.031, -0.022, 0.011, 0.9, 0.05, -0.01/)
  sfw(1,:) = (/0.0021, 0.0012, 0.0003, 0.0, 0.0, 0.0/)
  fw(2,:) = (/0.041, -0.012, 0.015, 1.1, 0.0, 0.0/)
  fw(3,:) = (/0.05, 0.0, 0.02, 1.0, 0.0, 0.0/)
  aem = 0.0; saem = 0.0
  aem(1,:) = (/0.5, 0.001, 0.6, 0.002, 7.25/)
  saem(1,:) = (/0.012, 0.0, 0.013, 0.0, 0.0/)
  aem(2,:) = (/0.4, 0.0, 0.45, 0.0, 0.0/)
  aem(3,:) = (/0.3, 0.0, 0.3, 0.0, 1.0/)
  icmp = (/1, 2, 2, 3, 0/)
  hkl(1,:) = (/1, 1, 1/); hkl(2,:) = (/0, 0, 2/); hkl(3,:) = (/1, 0, 0/)
  hkl(4,:) = (/-1, 2, -3/); hkl(5,:) = (/2, 0, 0/)
  mf = (/8, 2, 6, 2, 6/)
  ist = (/0, 1, 0, 12, -1/)
  rint = (/1234.56, 99.5, 0.0, 12.01, 3.0/)
  rsig = (/12.34, 0.75, 0.0, 1.5, 0.25/)
  dstar = (/0.39729, 0.40431, 0.43332, 0.61234, 0.45876/)

  open(22, file='expected_reflex.d', status='unknown')
  write(22,'(A70)') title
  write(22,'(A)') ' nref nrxa nrxb   2th-str   2th-end   lambda1   lambda2    Yscale'
  write(22,'(3I5,2F10.3,2F10.6,F10.2)') 5, 1, 4, 20.0, 100.0, lam1, lam2, ysc
  write(22,'(A)') ' ncom nsod ntrm nspc ntmx nsrm nira nfnc nfwh nasy ndwd ndtl'
  write(22,'(12I5)') 3, 2, 4, 2, 0, 0, 1, 0, 0, 1, 0, 1
  write(22,'(A)') ' make laue  hkl  0kl  h0l  hk0  h00  0k0  00l  hhl h-hl'
  do k = 1, 3
    write(22,'(12I5)') make(k), laue(k), (iext(k,m), m = 1, 9)
  end do
  write(22,'(6(TR7,A5))') lbj
  write(22,'(6F12.3)') bj
  write(22,'(6F12.3)') sbj
  write(22,'(5(TR7,A5))') ltj
  write(22,'(5F12.6)') tj
  write(22,'(5F12.6)') stj
  do k = 1, 3
    call volume(k, v, sv)
    write(22,'(6(TR7,A5))') lcell
    write(22,'(6F12.6)') cel(k,:)
    write(22,'(6F12.6)') scel(k,:)
    write(22,'(6(TR7,A5))') lfwhm
    write(22,'(6F12.6)') fw(k,:)
    write(22,'(6F12.6)') sfw(k,:)
    write(22,'(5(TR7,A5),TR7,''UCvol'')') laem
    write(22,'(5F12.6,F12.4)') aem(k,:), v
    write(22,'(5F12.6,F12.4)') saem(k,:), sv
  end do
  write(22,'(72(''-''))')
  write(22,'(A)') ' Cmp   h  k  l   MF ST         I      s(I)        d*   2th-Ka1   2th-Ka2'
  do i = 1, 5
    write(22,'(I3,2X,3I3,2X,2I3,2F10.2,F10.5,2F10.2)') icmp(i), hkl(i,:), mf(i), ist(i), &
      rint(i), rsig(i), dstar(i), asin(lam1*dstar(i)/2.)*114.59156, asin(lam2*dstar(i)/2.)*114.59156
  end do
  close(22)

  ! the structural file
  ncfu = (/4, 2, 1/); natm = (/2, 1, 0/); nset = (/1, 0, 3/); npof = (/0, 1, 2/)
  nxtp = (/3, 7, 0/)
  po(1,:) = (/0, 0, 1/); po(2,:) = (/0, 0, 1/); po(3,:) = (/1, -1, 0/)
  anam(1,1) = 'Si1   '; anam(1,2) = '  C   '; anam(2,1) = 'Zn    '
  codes = 0
  codes(1,1,:) = (/14, 0, 3, 4, 0, 0, 0, 0, 1, 0/)
  codes(1,2,:) = (/6, 0, 1, 4, 1, 0, 0, 0, 1, 0/)
  codes(2,1,:) = (/30, 2, 5, 2, 0, 1, -1, 1, 1, 0/)
  atwt(1,1) = 28.0855; atwt(1,2) = 12.011; atwt(2,1) = 65.38
  ap = 0.0; sap = 0.0
  ap(1,1,:) = (/1.0, 0.0, 0.0, 0.0, 0.2/)
  ap(1,2,:) = (/1.0, 0.25, 0.25, 0.25, 0.35/)
  sap(1,2,:) = (/0.0123, 0.0, 0.0, 0.0, 0.015/)
  ap(2,1,:) = (/1.0, 0.333333, 0.666667, 0.25, 1.1/)
  sap(2,1,:) = (/0.0, 0.0, 0.0, 0.0, 0.0345/)
  sc = (/1.2345, 0.031, 2.5/); ssc = (/0.0123, 0.0004, 0.0/)
  ot = (/0.1, -0.2, 0.0/); sot = (/0.01, 0.0, 0.0/)
  xt = 0.0; sxt = 0.0
  xt(1,1:3) = (/9.0, 9.0, 9.0/)   ! not written: npof 0
  xt(2,1:7) = (/1.05, 0.1, -0.2, 0.3, 0.0, 0.0, 0.01/)
  sxt(2,1) = 0.004

  open(22, file='expected_atoms.d', status='unknown')
  write(22,'(A70)') title
  write(22,'(A)') ' ncom'
  write(22,'(8I5)') 3
  do k = 1, 3
    write(22,'(A)') ' ncfu natm nset npof nxtp   ph   pk   pl'
    write(22,'(8I5)') ncfu(k), natm(k), nset(k), npof(k), nxtp(k), po(k,:)
    write(22,'(/,A)') '   No. Atom       an  vn asf  ne      ia  ix  iy  iz  iB  nr    atom wt.'
    do j = 1, natm(k)
      write(22,'(2X,I3,2X,A6,3X,4I4,4X,6I4,F12.5)') j, anam(k,j), codes(k,j,:), atwt(k,j)
    end do
    write(22,'(/,''   No. Atom '',5(TR7,A5))') latom
    do j = 1, natm(k)
      write(22,'(2X,I3,2X,A6,1X,F10.5,3F12.6,F12.4)') j, anam(k,j), ap(k,j,:)
      write(22,'(14X,F10.5,3F12.6,F12.4)') sap(k,j,:)
    end do
    write(22,'(2(TR7,A5),A)') lso, '       '
    write(22,'(6F12.6)') sc(k), ot(k)
    write(22,'(6F12.6)') ssc(k), sot(k)
    if (npof(k) /= 0) then
      ng = (nxtp(k) - 1) / 6 + 1
      do g = 1, ng
        m = 6*g - 5
        m2 = min(6*g, nxtp(k))
        if (m2 - m + 1 == 6) then
          write(22,'(6(TR7,A5))') ltex(m:m2)
        else if (m2 >= m) then
          write(22,'(6(7X,A5))', advance='no') ltex(m:m2)
          write(22,'(A)') ''
        else
          write(22,'(6(TR7,A5))') ltex(m:m2)
        end if
        write(22,'(6F12.6)') xt(k,m:m2)
        write(22,'(6F12.6)') sxt(k,m:m2)
      end do
    end if
  end do
  close(22)

contains

  subroutine volume(k, v, sv)
    integer, intent(in) :: k
    real, intent(out) :: v, sv
    real :: a, b, c, al, be, ga, sa, sb, sc2, sal, sbe, sga, ca, cb, cg, gg
    real, parameter :: rad = 0.017453292
    a = cel(k,1); b = cel(k,2); c = cel(k,3)
    al = cel(k,4)*rad; be = cel(k,5)*rad; ga = cel(k,6)*rad
    sa = scel(k,1); sb = scel(k,2); sc2 = scel(k,3)
    sal = scel(k,4)*rad; sbe = scel(k,5)*rad; sga = scel(k,6)*rad
    select case (laue(k))
    case (15)
      v = a**3; sv = 3.0*a*a*sa
    case (13)
      v = 0.8660254*a*a*c; sv = sqrt(3.0*(a*c*sa)**2 + 0.75*(a*a*sc2)**2)
    case (1)
      ca = cos(al); cb = cos(be); cg = cos(ga)
      gg = 1.0 - ca*ca - cb*cb - cg*cg + 2.0*ca*cb*cg
      v = a*b*c*sqrt(gg)
      sv = sqrt(gg*((b*c*sa)**2 + (a*c*sb)**2 + (a*b*sc2)**2) + (v*sin(al)*(ca - cb*cg)*sal/gg)**2 &
        + (v*sin(be)*(cb - ca*cg)*sbe/gg)**2 + (v*sin(ga)*(cg - ca*cb)*sga/gg)**2)
    end select
  end subroutine volume

end program fixture
