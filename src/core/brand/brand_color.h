// The brand's colours; the same values as the abstract holder.
#pragma once

#include "core/brand/abstract_color.h"

namespace velmora {

class BrandColor : public AbstractColor {
public:
    static const BrandColor& instance() {
        static const BrandColor color;
        return color;
    }
};

}  // namespace velmora
