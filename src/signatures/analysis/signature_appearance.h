// The visible rectangles of a found signature: exactly one for a PDF signature, none for a .p7m signer.
#pragma once

#include <vector>

namespace velmora {

// One rectangle in PDF page units (points) of the page as it is shown, its /Rotate applied: origin at the
// top-left corner of the shown page (of its crop box), y growing downwards. This is the space the signature
// writer takes its field positions in (PdfSignatureRequest), and the one the screens draw signed fields in.
struct SignatureSquare {
    int page = 0;  // 1-based
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct SignatureAppearance {
    std::vector<SignatureSquare> squares;
};

}  // namespace velmora
