// The font menu of the preset editor.
#include "workspace_model/presets/font_img_text.h"

#include "core/brand/signature_fonts.h"

namespace velmora::standalone {

QString fontImgTextFamily(FontImgText font) {
    return SignatureFonts::families().value(static_cast<int>(font));
}

}  // namespace velmora::standalone
