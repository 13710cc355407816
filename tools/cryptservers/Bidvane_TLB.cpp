/*
 * Creates the Bidvane object by class identifier, then queries IBidvaneFileCrypt, raising on
 * either failure.
 */
#include "tools/cryptservers/Bidvane_TLB.h"

#include "tools/cryptservers/OleErrors.h"

namespace tools {

platform::com::ComPtr<IBidvaneFileCrypt> CoBidvaneFileCrypt::Create() {
    return QueryInterfaceOrRaise<IBidvaneFileCrypt>(CreateComObject(CLSID_BidvaneFileCrypt));
}

}  // namespace tools
