// The handwriting fonts offered in the preset editor's font menu for the signer-name image.
#pragma once

#include <QString>

namespace velmora::standalone {

// In menu order; each value carries the family name that presets store in "font.family".
enum class FontImgText { fontSolonic, fontNanum, fontDancing };

QString fontImgTextFamily(FontImgText font);

}  // namespace velmora::standalone
