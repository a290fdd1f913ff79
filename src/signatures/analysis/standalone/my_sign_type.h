// The field kind of the standalone interface.
#pragma once

#include <QString>

namespace velmora {

// pades: visible signature field on a PDF page; cades: CAdES envelope of a whole file; p7m: a CAdES
// request made for a .p7m file; xades: XAdES request for an XML file; cmd: a box standing for one envelope
// level of a .p7m file.
enum class MySignType { pades, cades, p7m, xades, cmd };

inline QString toString(MySignType type) {
    switch (type) {
        case MySignType::pades:
            return QStringLiteral("MySignType.pades");
        case MySignType::cades:
            return QStringLiteral("MySignType.cades");
        case MySignType::p7m:
            return QStringLiteral("MySignType.p7m");
        case MySignType::xades:
            return QStringLiteral("MySignType.xades");
        case MySignType::cmd:
            return QStringLiteral("MySignType.cmd");
    }
    return {};
}

}  // namespace velmora
