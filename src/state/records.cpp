// The one instance of each shared record, zero-initialised at start-up.
#include "state/records.hpp"

#include <cstring>
#include <type_traits>

namespace vesk {

Modelp modelp;
Yidata yidata;
Yxdata yxdata;
Geopar geopar;
Reflec reflec;
Reser1 reser1;
Reser2 reser2;
Tthxs tthxs;
Strfac strfac;
Cons cons;
Preferf preferf;
Dfdf dfdf;
Rcell rcell;
Molwgt molwgt;
Parame parame;
Crystd crystd;
Stpara stpara;
Ctpara ctpara;
Scatft scatft;
Outd outd;
Psele psele;
Matrxf matrxf;
Matrxe matrxe;
Dmpfct dmpfct;

namespace {
template <typename... Record>
void clear(Record&... records) {
  static_assert((std::is_trivially_copyable_v<Record> && ...), "records are plain data");
  (std::memset(&records, 0, sizeof(Record)), ...);
}
}  // namespace

void reset_state() {
  clear(modelp, yidata, yxdata, geopar, reflec, reser1, reser2, tthxs, strfac, cons, preferf,
        dfdf, rcell, molwgt, parame, crystd, stpara, ctpara, scatft, outd, psele, matrxf,
        matrxe, dmpfct);
}

}  // namespace vesk
