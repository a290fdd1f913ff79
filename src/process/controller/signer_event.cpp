// The table of the process signing controller's events.
#include "process/controller/signer_event.h"

namespace velmora::process {

// Turns the event list of the header into rows that can be searched at run time, built once on the
// first call; payload types and fields are dropped, and signerEventName scans the rows for a type.
const std::vector<SignerEventRow>& signerEventTable() {
#define VELMORA_ROW0(Name, group) \
    SignerEventRow{#Name, SignerHandlerGroup::group, std::type_index(typeid(Name))},
#define VELMORA_ROW1(Name, group, T1, f1) VELMORA_ROW0(Name, group)
#define VELMORA_ROW2(Name, group, T1, f1, T2, f2) VELMORA_ROW0(Name, group)
    static const std::vector<SignerEventRow> table{
        VELMORA_SIGNER_EVENTS(VELMORA_ROW0, VELMORA_ROW1, VELMORA_ROW2)};
#undef VELMORA_ROW0
#undef VELMORA_ROW1
#undef VELMORA_ROW2
    return table;
}

QString signerEventName(std::type_index type) {
    // Only an exact type matches, so the base class SignerEvent gives an empty name.
    for (const SignerEventRow& row : signerEventTable())
        if (row.type == type) return QString::fromLatin1(row.name);
    return {};
}

}  // namespace velmora::process
