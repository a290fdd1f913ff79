// The brand images and icon glyphs.
#include "core/brand/abstract_image.h"

#include "core/brand/app_fonts.h"

namespace velmora {
namespace {

using Font = IconGlyph::Font;
using Variant = IconGlyph::Variant;

// Only Material glyphs are given a variant here. It travels with the glyph but plays no part in
// familyName() or qfont(), which look at the font alone.
IconGlyph material(char32_t cp, Variant variant = Variant::regular) {
    return {Font::materialIcons, cp, variant};
}
// A code point means a picture only together with its font. Both tables below hold plain char32_t
// values, so passing an mi:: constant here would compile and show a wrong or missing glyph.
IconGlyph lucide(char32_t cp) {
    return {Font::lucide, cp, Variant::regular};
}
// The packaged custom font has no table of names; the constructor passes its code points as
// numbers.
IconGlyph custom(char32_t cp) {
    return {Font::customIcons, cp, Variant::regular};
}

// Material Icons code points.
namespace mi {
// These lie in Unicode's private use area (0xE000 to 0xF8FF), where each font assigns its own
// pictures; in a text font they would show nothing useful. Most serve the constructor, while
// minimize is what getIcoByKey() answers for an unknown key.
constexpr char32_t settings = 0xe8b8, liveHelp = 0xe0c6, infoOutline = 0xe88f, support = 0xef73,
                   fileDownload = 0xe2c4, menu = 0xe5d2, dashboard = 0xe871, fileOpen = 0xeaf3,
                   highlightAlt = 0xef52, pictureAsPdf = 0xe415, checkCircle = 0xe86c,
                   insertDriveFile = 0xe24d, errorOutline = 0xe001, borderColor = 0xe22b,
                   changeCircle = 0xe2e7, abc = 0xeb94, lockClock = 0xef57, close = 0xe5cd,
                   cloudDownload = 0xe2c0, arrowRight = 0xe5df, cached = 0xe86a, email = 0xe0be,
                   artTrack = 0xe060, feed = 0xf009,
                   // "person_2" is not in the packaged font; its outlined person stands in.
    personOutline = 0xe7ff, explore = 0xe87a, minimize = 0xe931, cloudUpload = 0xe2c3;
}  // namespace mi

// Lucide code points of the packaged font, by icon name.
namespace lu {
// The numbers hold for the packaged font file. Replacing that file means checking each of them
// against the new one, since a moved code point raises no error and just draws another icon.
constexpr char32_t command = 0xe09a, refreshCw = 0xe145, badgeCheck = 0xe241, tag = 0xe17f, plus = 0xe13d,
                   minus = 0xe11c, folderOpen = 0xe247, save = 0xe14d, download = 0xe0b2, files = 0xe0cf,
                   penLine = 0xe130, copy = 0xe09e, chevronLeft = 0xe06e, chevronRight = 0xe06f,
                   pencil = 0xe1f9, imagePlus = 0xe1f7, rotateCcw = 0xe148, globe = 0xe0e8;
}  // namespace lu

}  // namespace

// The name is a key for AppFonts::family(), which qfont() asks for the family to use. It must
// therefore match what AppFonts knows, not merely read well.
QString IconGlyph::familyName() const {
    switch (font) {
        case Font::materialIcons:
            return QStringLiteral("MaterialIcons");
        case Font::lucide:
            return QStringLiteral("Lucide");
        case Font::customIcons:
            return QStringLiteral("CustomIcons");
    }
    // The switch has no default, so a compiler that checks enum switches can point out a font
    // added without a name. A value outside the cases ends here with an empty name.
    return {};
}

QFont IconGlyph::qfont(int pixelSize) const {
    QFont f(AppFonts::family(familyName()));
    // Pixels and not points, so a glyph's size does not vary with the screen's resolution. The
    // size must be above 0: QFont ignores others with a warning and keeps the size it had.
    f.setPixelSize(pixelSize);
    // Without this, Qt would look for a missing code point in other installed fonts and could draw
    // an unrelated symbol in place of the icon.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

// Fills the image paths first, then the icon glyphs. Nothing is opened here, so a mistyped path
// shows only when the image is loaded. The paths are relative, and their case matters on file
// systems that tell it apart.
AbstractImage::AbstractImage() {
    pngIco32 = QStringLiteral("brand/assets/icon/app_icon_32.png");
    pngLogo = QStringLiteral("brand/assets/logo/velmora-logo.png");
    pngLogo230 = QStringLiteral("brand/assets/logo/velmora-w230.png");
    pngCompany190 = QStringLiteral("brand/assets/logo/company-w190.png");
    pngLogo100 = QStringLiteral("brand/assets/logo/velmora-w100.png");
    pngLogo350 = QStringLiteral("brand/assets/logo/velmora-w350.png");
    pngLogoOrvel = QStringLiteral("brand/assets/logo/logo-orvel-683-768.png");
    pngGlobe = QStringLiteral("brand/assets/icon/globe-40x40.png");
    pngSettings = QStringLiteral("brand/assets/icon/settings-40x40.png");
    pngSignature = QStringLiteral("brand/assets/icon/signature-40x40.png");
    pngP7m = QStringLiteral("brand/assets/icon/p7m-new-80x36.png");
    pngOtpAuto = QStringLiteral("brand/assets/icon/opin.png");
    pngOtpSms = QStringLiteral("brand/assets/icon/otp-sms.png");
    pngGridWhite = QStringLiteral("brand/assets/icon/grid-l-r-white.png");
    pngGridE = QStringLiteral("brand/assets/icon/grid-empty.png");
    pngGridLR = QStringLiteral("brand/assets/icon/grid-l-r.png");
    pngGridL = QStringLiteral("brand/assets/icon/grid-l.png");
    pngGridR = QStringLiteral("brand/assets/icon/grid-r.png");
    wextorLogo = QStringLiteral("brand/assets/icon/wextor-logo.png");
    wextorLogoBig = QStringLiteral("brand/assets/icon/wextor-logo-big.png");
    logoTrelby = QStringLiteral("brand/assets/icon/logo_trelby.png");

    iconSettings = material(mi::settings);
    iconTutorial = material(mi::liveHelp, Variant::outlined);
    iconInfo = material(mi::infoOutline);
    iconSupport = material(mi::support);
    iconVersion = lucide(lu::tag);
    iconLogs = material(mi::fileDownload, Variant::sharp);
    iconMenu = material(mi::menu, Variant::outlined);
    iconDashboard = material(mi::dashboard);
    iconUpload = material(mi::fileOpen, Variant::outlined);
    // One Material glyph serves three slots: this one, iconAddPades and iconResize. They stay
    // separate fields so that one can change without the others.
    iconPrefPades = material(mi::highlightAlt);
    iconAddPades = material(mi::highlightAlt);
    // The same custom glyph as iconFieldCades, whereas iconAddPades takes a Material glyph and
    // iconFieldPades the custom 0xE815. The add and field icons match for one kind only.
    iconAddCades = custom(0xE816);
    iconFieldPades = custom(0xE815);
    iconFieldCades = custom(0xE816);
    iconFieldXades = custom(0xE817);
    iconPlus = lucide(lu::plus);
    iconMinus = lucide(lu::minus);
    iconGoFolder = lucide(lu::folderOpen);
    iconRevert = material(mi::cached, Variant::outlined);
    iconSave = lucide(lu::save);
    iconEmail = material(mi::email, Variant::outlined);
    iconDownload = lucide(lu::download);
    iconTabDocs = lucide(lu::files);
    // Shares its glyph with iconTabSigning, so the two tabs cannot be told apart by their icon
    // alone.
    iconTabFields = lucide(lu::penLine);
    iconTabSigning = lucide(lu::penLine);
    iconTabSigned = lucide(lu::badgeCheck);
    iconTabThumb = material(mi::pictureAsPdf);
    iconRefresh = lucide(lu::refreshCw);
    iconVerified = lucide(lu::badgeCheck);
    iconVerified2 = material(mi::checkCircle);
    iconExtract = material(mi::insertDriveFile);
    iconAlert = material(mi::errorOutline);
    iconSign = material(mi::borderColor);
    iconChange = material(mi::changeCircle, Variant::outlined);
    iconPades = material(mi::abc);
    iconCades = material(mi::abc);
    iconTimestamp = material(mi::lockClock);
    iconResize = material(mi::highlightAlt);
    iconClose = material(mi::close);
    iconCopy = lucide(lu::copy);
    iconBack = lucide(lu::chevronLeft);
    iconDown = material(mi::cloudDownload, Variant::outlined);
    iconForw = lucide(lu::chevronRight);
    iconRight = material(mi::arrowRight);
    iconEditSignature = lucide(lu::pencil);
    iconUploadImg = lucide(lu::imagePlus);
    iconRestoreImg = lucide(lu::rotateCcw);
    iconEditImg = material(mi::artTrack, Variant::outlined);
    iconEditTxt = material(mi::feed, Variant::outlined);
    iconListTxt = material(mi::menu);
    iconProfile = material(mi::personOutline, Variant::outlined);
    iconGlobe = lucide(lu::globe);
    iconGuide = material(mi::explore);
    // This icon and iconCloudUpload are absent from iconKeys(), so they are reached through their
    // fields; getIcoByKey() answers the fallback glyph for their names.
    iconTabCommand = lucide(lu::command);
    iconCloudUpload = material(mi::cloudUpload, Variant::outlined);
}

// Each key pairs by position with the path in imagePaths(): "pngP7m" is at index 10 in both lists
// of 21. An entry added, removed or moved in one must be treated alike in the other, or every
// later key yields its neighbour's path.
QStringList AbstractImage::imageKeys() {
    return {"pngIco32",     "pngLogo",       "pngLogo230",  "pngCompany190", "pngLogo100", "pngLogo350",
            "pngLogoOrvel", "pngGlobe",      "pngSettings", "pngSignature",  "pngP7m",     "pngOtpAuto",
            "pngOtpSms",    "pngGridWhite",  "pngGridE",    "pngGridLR",     "pngGridL",   "pngGridR",
            "wextorLogo",   "wextorLogoBig", "logoTrelby"};
}

// Built from the fields at each call, so a path changed after construction is seen by the next
// lookup.
QStringList AbstractImage::imagePaths() const {
    return {pngIco32, pngLogo,     pngLogo230,   pngCompany190, pngLogo100, pngLogo350,    pngLogoOrvel,
            pngGlobe, pngSettings, pngSignature, pngP7m,        pngOtpAuto, pngOtpSms,     pngGridWhite,
            pngGridE, pngGridLR,   pngGridL,     pngGridR,      wextorLogo, wextorLogoBig, logoTrelby};
}

// The match is exact and case-sensitive, and an unknown key gives an empty string. The index found
// among the keys is used on the paths unchecked, so there must be at least as many paths as keys.
QString AbstractImage::getImgByKey(const QString& key) const {
    const QStringList keys = imageKeys();
    const qsizetype index = keys.indexOf(key);
    return index < 0 ? QString() : imagePaths().at(index);
}

// The order is that of the pointer array in getIcoByKey(): "iconRevert" is at index 18 in both.
// The rows break differently (five here, six there), so compare by counting and not by line.
QStringList AbstractImage::iconKeys() {
    return {"iconSettings",  "iconTutorial",   "iconInfo",       "iconSupport",    "iconVersion",
            "iconLogs",      "iconMenu",       "iconDashboard",  "iconUpload",     "iconPrefPades",
            "iconAddPades",  "iconAddCades",   "iconFieldPades", "iconFieldCades", "iconFieldXades",
            "iconPlus",      "iconMinus",      "iconGoFolder",   "iconRevert",     "iconSave",
            "iconEmail",     "iconDownload",   "iconTabDocs",    "iconTabFields",  "iconTabSigning",
            "iconTabSigned", "iconTabThumb",   "iconRefresh",    "iconVerified",   "iconVerified2",
            "iconExtract",   "iconAlert",      "iconSign",       "iconChange",     "iconPades",
            "iconCades",     "iconTimestamp",  "iconResize",     "iconClose",      "iconCopy",
            "iconBack",      "iconDown",       "iconForw",       "iconRight",      "iconEditSignature",
            "iconUploadImg", "iconRestoreImg", "iconEditImg",    "iconEditTxt",    "iconListTxt",
            "iconProfile",   "iconGlobe",      "iconGuide"};
}

// Finds the key's index in iconKeys() and answers a copy of the glyph at the same place in the
// array.
IconGlyph AbstractImage::getIcoByKey(const QString& key) const {
    // Pointers to the fields, so that no glyph is copied until one is chosen and the current value
    // of a field is what the caller gets.
    const IconGlyph* glyphs[] = {
        &iconSettings,   &iconTutorial,   &iconInfo,          &iconSupport,   &iconVersion,    &iconLogs,
        &iconMenu,       &iconDashboard,  &iconUpload,        &iconPrefPades, &iconAddPades,   &iconAddCades,
        &iconFieldPades, &iconFieldCades, &iconFieldXades,    &iconPlus,      &iconMinus,      &iconGoFolder,
        &iconRevert,     &iconSave,       &iconEmail,         &iconDownload,  &iconTabDocs,    &iconTabFields,
        &iconTabSigning, &iconTabSigned,  &iconTabThumb,      &iconRefresh,   &iconVerified,   &iconVerified2,
        &iconExtract,    &iconAlert,      &iconSign,          &iconChange,    &iconPades,      &iconCades,
        &iconTimestamp,  &iconResize,     &iconClose,         &iconCopy,      &iconBack,       &iconDown,
        &iconForw,       &iconRight,      &iconEditSignature, &iconUploadImg, &iconRestoreImg, &iconEditImg,
        &iconEditTxt,    &iconListTxt,    &iconProfile,       &iconGlobe,     &iconGuide};
    // Guards the array's length alone. The number of keys is not known at compile time, so a 54th
    // key without its pointer would pass this check and read beyond the array. Add the key, the
    // pointer and the new count together.
    static_assert(std::size(glyphs) == 53);
    const qsizetype index = iconKeys().indexOf(key);
    return index < 0 ? material(mi::minimize) : *glyphs[index];
}

}  // namespace velmora
