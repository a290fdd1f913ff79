// The preset editor's lists: the previews of the signer's presets and the six layout cells of the
// working preset. Taps go to the workspace controller as events.
#pragma once

#include <QFrame>
#include <QWidget>

#include "core/brand/abstract_color.h"
#include "model/presets/standalone/signature_layout.h"

namespace velmora::standalone {

class Signer;
class SignatureSettings;

namespace pref {

class TabsComponent {
public:
    static TabsComponent& instance();

    // One entry per preset, its composed image in a 70 px high box with a 3 px border (green for the
    // current preset, purple for the others while the working copy is changed, light grey otherwise),
    // 12 px apart, 220 wide; a tap selects the preset unless the working copy is changed. Empty
    // (nullptr) without presets.
    QWidget* buildListPreviewPreference() const;
    // The border of a preset's entry in that list, as the signer stands now.
    QRgb listBorder(const SignatureSettings& preset) const;
    // The cell of one layout: the working preset's preview in that layout, drawn 100 x 30 in a 70 px
    // box inside an 80 px card; the current layout's cell has a blue border, the others a light border
    // under a veil. A tap on a veiled cell asks for its layout when the working copy is editable; a tap on
    // the current cell asks for its own layout.
    QWidget* buildSelectecPref(SignatureLayout layout) const;

    static constexpr QRgb kCurrent = palette::kGreen;
    static constexpr QRgb kChanged = 0xFF9C27B0;
    static constexpr QRgb kPlain = palette::kPaleGrey;
    static constexpr QRgb kLayoutCurrent = palette::kBlue;
    static constexpr QRgb kLayoutOther = palette::kLightGrey;

private:
    explicit TabsComponent(Signer& signer) : _signer(signer) {}
    Signer& _signer;
};

// A box drawing a PNG scaled into its content, with a border; tapping runs an action. The picture at
// the box's size is made on the pool (PreviewImage): the box draws it once it is there.
class PreviewBox : public QFrame {
    Q_OBJECT
public:
    PreviewBox(QByteArray png, QSize imageSize, QRgb border, bool veiled, std::function<void()> onTap,
               QWidget* parent = nullptr);
    QRgb border() const { return _border; }
    void setBorder(QRgb border);
    bool veiled() const { return _veiled; }
    // The image is read and decodes (once the pool has read it).
    bool hasImage() const;
    const QByteArray& png() const { return _png; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QByteArray _png;
    QSize _imageSize;
    QRgb _border;
    bool _veiled;
    std::function<void()> _onTap;
};

}  // namespace pref
}  // namespace velmora::standalone
