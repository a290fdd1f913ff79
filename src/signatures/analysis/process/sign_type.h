// The signature kind of a field of the process interface.
#pragma once

#include <QString>

namespace velmora {

// pades: visible PDF signature; cades: CAdES envelope; p7m: signature of a .p7m file (its options get the
// nested CAdES kind); cmd: CAdES command field.
enum class SignType { pades, cades, p7m, cmd };

inline QString toString(SignType type) {
    switch (type) {
        case SignType::pades:
            return QStringLiteral("SignType.pades");
        case SignType::cades:
            return QStringLiteral("SignType.cades");
        case SignType::p7m:
            return QStringLiteral("SignType.p7m");
        case SignType::cmd:
            return QStringLiteral("SignType.cmd");
    }
    return {};
}

}  // namespace velmora
