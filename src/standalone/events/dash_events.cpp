// The table of the standalone event family and the controllers' registration sets.
#include "standalone/events/dash_events.h"

#include <algorithm>

namespace velmora::standalone {

// Turns the event list of the header into rows that can be searched at run time, built once on
// first use. Registration sets and name lookups both walk these rows, so a new list entry reaches
// them without changes here.
const std::vector<DashEventRow>& dashEventTable() {
#define VELMORA_ROW0(Name, handledBy) DashEventRow{#Name, handledBy, std::type_index(typeid(Name))},
#define VELMORA_ROW1(Name, handledBy, T1, f1) VELMORA_ROW0(Name, handledBy)
#define VELMORA_ROW2(Name, handledBy, T1, f1, T2, f2) VELMORA_ROW0(Name, handledBy)
    static const std::vector<DashEventRow> table{
        VELMORA_DASH_EVENTS(VELMORA_ROW0, VELMORA_ROW1, VELMORA_ROW2)};
#undef VELMORA_ROW0
#undef VELMORA_ROW1
#undef VELMORA_ROW2
    return table;
}

std::vector<std::type_index> dashEventRegistration(DashController controller) {
    std::vector<std::type_index> set;
    if (controller == kOmniBloc) {
        set = {typeid(OnRefreshEvent), typeid(OnChangeLanguages), typeid(OnChangeTutorial),
               typeid(OnToPageSupport)};
    }
    for (const DashEventRow& row : dashEventTable()) {
        // Flags are tested as bits: a row with kAuthBloc | kOmniBloc is 5, so it matches kOmniBloc
        // (4) but not kDashBloc (2).
        if (!(row.handledBy & controller)) continue;
        // The search keeps the four types placed first for kOmniBloc from being added again by
        // their own rows.
        if (std::find(set.begin(), set.end(), row.type) == set.end()) set.push_back(row.type);
    }
    return set;
}

QString dashEventName(std::type_index type) {
    for (const DashEventRow& row : dashEventTable())
        if (row.type == type) return QString::fromLatin1(row.name);
    return {};
}

}  // namespace velmora::standalone
