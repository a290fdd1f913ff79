// A preset's image as a signature stamp shows it, sized once, when it enters the program (chosen in the
// preset editor, read from an account's preset), never again where it is drawn or signed: what the editor
// saves, what every view draws and what a signature embeds are made from the reduced image.
//
// The bound: a stamp is a signature field on a page, and the widest field the program makes is 450
// points (6.25 in, the widest new field); an image in a stamp fills at most the whole field (layout FULL).
// At 300 dpi, the resolution of print, that is 1875 pixels: an image keeps at most 1875 pixels on its
// longer side, whichever way it is turned. More pixels are never seen on paper or on screen; they only
// cost decoding, drawing and bytes in every signed file (a 4000 x 3000 photo weighs 48 MB decoded).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

namespace velmora {

class StampImage {
public:
    // The widest field the program makes, in points (1/72 in).
    static constexpr int kLargestStampPoints = 450;
    // The resolution of print, in dots per inch.
    static constexpr int kPrintDpi = 300;
    // The longest side, in pixels, an image keeps: 1875.
    static constexpr int kMaxSide = kLargestStampPoints * kPrintDpi / 72;
    // The quality of a photo written again after it was reduced (JPEG, 0 to 100): the look kept at a
    // tenth of the bytes of a lossless picture.
    static constexpr int kPhotoQuality = 90;

    // The size `size` takes once reduced: unchanged when neither side exceeds kMaxSide, else scaled down
    // with its proportions kept (each side at least 1).
    static QSize reducedSize(QSize size);
    // The image as a stamp keeps it: the very bytes when neither side exceeds kMaxSide; otherwise decoded,
    // scaled down to reducedSize by averaging its pixels (smooth), and written again: a JPEG as JPEG at
    // kPhotoQuality, any other as PNG (its transparency kept; a picture in shades of grey stays grey).
    // Raises std::length_error for an image that declares more than AppearanceComposer::kMaxPixels and
    // std::runtime_error for bytes that do not decode. For any thread: it takes tens to hundreds of
    // milliseconds for a photo, so the window's thread hands it to the pool.
    static QByteArray reduce(const QByteArray& encoded);
    // Decodes an image as the composer draws it; raises as reduce does.
    static QImage decode(const QByteArray& encoded);
    // The box of the pixels of `image` that are not wholly transparent (its ink); null when it has none.
    static QRect inkBounds(const QImage& image);
};

}  // namespace velmora
