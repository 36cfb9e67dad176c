// Scattering data of one element for the scattering-factor table: f0 at the 32 table points
// from the four-Gaussian IT92 coefficients, the anomalous terms at the wavelength in use
// (Cromer-Liberman), and the atomic weight.
#include "scattering.hpp"

#include <cctype>

#include <gemmi/elem.hpp>
#include <gemmi/fprime.hpp>
#include <gemmi/it92.hpp>

#include "prep_error.hpp"

namespace vesk::prep {

namespace {

gemmi::Element element_of(const std::string& symbol) {
  gemmi::Element el(symbol.c_str());
  if (el.elem == gemmi::El::D) el = gemmi::Element(gemmi::El::H);  // deuterium scatters X-rays as H
  if (el.elem == gemmi::El::X || !gemmi::IT92<double>::has(el.elem))
    fail("element \"", symbol, "\" has no X-ray scattering factor in the IT92 tables");
  return el;
}

}  // namespace

std::string element_symbol(const std::string& type_symbol) {
  // The leading letters: one or two, the second in lower case unless the whole symbol is
  // in capitals ("ZN" as some CIFs write it).
  std::string letters;
  for (char c : type_symbol) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    letters += c;
  }
  if (letters.empty()) fail("atom type \"", type_symbol, "\" names no element");
  letters[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(letters[0])));
  // Two letters when they name an element, else the first alone ("Os" but "O1" labels).
  if (letters.size() >= 2) {
    std::string two = letters.substr(0, 2);
    two[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(two[1])));
    if (gemmi::find_element(two.c_str()) != gemmi::El::X) return element_of(two).name();
  }
  return element_of(letters.substr(0, 1)).name();
}

double f0_at(const std::string& element, double stol) {
  return gemmi::IT92<double>::get(element_of(element).elem).calculate_sf(stol * stol);
}

AtomType atom_type(const std::string& element, double lambda1) {
  const gemmi::Element el = element_of(element);
  AtomType t;
  t.symbol = el.name();
  t.atomic_number = el.atomic_number();
  t.weight = el.weight();
  const auto& coef = gemmi::IT92<double>::get(el.elem);
  for (int j = 0; j < kTablePoints; ++j) {
    const double stol = kTableStep * j;
    t.f0[static_cast<std::size_t>(j)] = coef.calculate_sf(stol * stol);
  }
  // Cromer-Liberman takes the photon energy in eV; it has no terms below lithium.
  t.fp = gemmi::cromer_liberman(t.atomic_number, 1000.0 * kHcKeVA / lambda1, &t.fpp);
  return t;
}

}  // namespace vesk::prep
