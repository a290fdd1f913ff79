// The text patterns offered in the preset editor's pattern menu.
#pragma once

#include <QString>

namespace velmora::standalone {

enum class PatternDiFirma { patter01, patter02, patter03, patter04, patter05 };

struct PatternDiFirmaExt {
    // The translated pattern text ("sett.signatures.txt.pattern.01" ... ".05").
    static QString name(PatternDiFirma pattern);
};

}  // namespace velmora::standalone
