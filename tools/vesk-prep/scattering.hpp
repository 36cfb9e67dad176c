// Scattering data of one element for the scattering-factor table: f0 at the 32 table points
// from the four-Gaussian IT92 coefficients, the anomalous terms at the wavelength in use
// (Cromer-Liberman), and the atomic weight.
#pragma once

#include <array>
#include <string>

namespace vesk::prep {

inline constexpr int kTablePoints = 32;        // sin(theta)/lambda = 0, 0.05, ..., 1.55
inline constexpr double kTableStep = 0.05;     // 1/A between table points
inline constexpr double kHcKeVA = 12.3984198;  // h c / e: photon energy (keV) times wavelength (A)

struct AtomType {
  std::string symbol;  // element symbol as the table shows it: "Zn", "O"
  int atomic_number = 0;
  double weight = 0.0;                  // atomic weight (g/mol)
  std::array<double, kTablePoints> f0{};
  double fp = 0.0;                      // Delta f' at the wavelength
  double fpp = 0.0;                     // Delta f''
};

// The element named by a CIF type symbol or label ("Zn", "Zn2+", "ZN", "O1" -> "O"); an
// unknown element is refused naming the symbol. Charges are dropped: the table holds
// neutral-atom factors.
std::string element_symbol(const std::string& type_symbol);
// f0 of a neutral atom at sin(theta)/lambda, from the IT92 coefficients.
double f0_at(const std::string& element, double stol);
// Everything the table needs for one element at wavelength lambda1 (A).
AtomType atom_type(const std::string& element, double lambda1);

}  // namespace vesk::prep
