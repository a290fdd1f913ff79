// The numbers that the fields' log lines show: coordinates and sizes rounded up to whole numbers.
#pragma once

#include <QString>
#include <cmath>

namespace velmora::process {

inline QString roundedUp(double value) {
    return QString::number(std::ceil(value));
}

}  // namespace velmora::process
