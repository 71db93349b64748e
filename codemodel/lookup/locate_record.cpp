// The lookup record.
#include "codemodel/lookup/locate_record.h"

#include "codemodel/store/file_items_intf.h"

namespace orvik {

// Assigning a fresh record also releases the store references and the list of found files.
bool ClearLangsLocateRec(TLangsLocateRec& rec) {
    rec = TLangsLocateRec();
    rec.TypeIndex = -1;
    rec.PathPos = -1;
    rec.Int2 = -1;
    rec.SecondInt = -1;
    return true;
}

}  // namespace orvik
