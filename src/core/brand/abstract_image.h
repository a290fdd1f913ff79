// The brand's images and icons: 21 asset paths and 55 icon glyphs, most reachable by a lookup key
// (the keys that translated texts use in their "img:<key>" and "ico:<key>" segments).
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace velmora {

// A glyph of one of the three icon fonts. `variant` keeps the Material style a slot asks for
// (outlined, sharp); the packaged Material font has one style, so the glyph is the regular one.
struct IconGlyph {
    enum class Font { materialIcons, lucide, customIcons };
    enum class Variant { regular, outlined, sharp };

    Font font = Font::materialIcons;
    char32_t codePoint = 0;
    Variant variant = Variant::regular;

    QString text() const { return QString::fromUcs4(&codePoint, 1); }
    // The font family the glyph is drawn with ("MaterialIcons", "Lucide", "CustomIcons").
    QString familyName() const;
    // A font of that family at the given pixel size.
    QFont qfont(int pixelSize) const;
    bool operator==(const IconGlyph&) const = default;
};

class AbstractImage {
public:
    AbstractImage();
    virtual ~AbstractImage() = default;

    // Asset paths.
    QString pngIco32, pngLogo, pngLogo230, pngCompany190, pngLogo100, pngLogo350, pngLogoOrvel, pngGlobe,
        pngSettings, pngSignature, pngP7m, pngOtpAuto, pngOtpSms, pngGridWhite, pngGridE, pngGridLR, pngGridL,
        pngGridR, wextorLogo, wextorLogoBig, logoTrelby;

    // Icons with a lookup key.
    IconGlyph iconSettings, iconTutorial, iconInfo, iconSupport, iconVersion, iconLogs, iconMenu,
        iconDashboard, iconUpload, iconPrefPades, iconAddPades, iconAddCades, iconFieldPades, iconFieldCades,
        iconFieldXades, iconPlus, iconMinus, iconGoFolder, iconRevert, iconSave, iconEmail, iconDownload,
        iconTabDocs, iconTabFields, iconTabSigning, iconTabSigned, iconTabThumb, iconRefresh, iconVerified,
        iconVerified2, iconExtract, iconAlert, iconSign, iconChange, iconPades, iconCades, iconTimestamp,
        iconResize, iconClose, iconCopy, iconBack, iconDown, iconForw, iconRight, iconEditSignature,
        iconUploadImg, iconRestoreImg, iconEditImg, iconEditTxt, iconListTxt, iconProfile, iconGlobe,
        iconGuide;
    // Icons without a key.
    IconGlyph iconTabCommand, iconCloudUpload;

    // The asset path of an image key; "" when no key matches (keys compare exactly).
    QString getImgByKey(const QString& key) const;
    // The glyph of an icon key; the Material "minimize" glyph when no key matches.
    IconGlyph getIcoByKey(const QString& key) const;

    static QStringList imageKeys();
    static QStringList iconKeys();
    // Every asset path, in slot order.
    QStringList imagePaths() const;
};

}  // namespace velmora
