// A composed signature appearance (a PNG of some thousand pixels) shown in a box a few dozen pixels high.
// The window's thread never decodes nor scales it: the picture at the box's size is made on a thread of
// the pool, by averaging the image's pixels (so that the name and the text lines stay legible, where a
// painter's own scaling would drop most of the pixels and break the strokes), and kept; a view draws what
// is kept, and asks again (outside or inside its paint: asking only looks up) whenever its size changes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSizeF>
#include <functional>
#include <optional>

namespace velmora {

class PreviewImage {
public:
    // What a view draws: the picture at the size asked (`exact`), or, while that one is made, the last
    // picture made of the same image at another size, to be drawn stretched into the box meanwhile (null
    // when there is none).
    struct Shown {
        QImage image;
        bool exact = false;
    };
    // `encoded` made `size` logical pixels large at `devicePixelRatio` (the picture carries the ratio).
    // When it is not made yet, it is made on the pool and `ready` runs on this thread once it is, unless
    // `receiver` is gone by then; asking again then answers it. Nothing for empty bytes or an empty size,
    // or for bytes that do not decode (then `ready` runs once, and the picture stays null).
    static Shown picture(const QByteArray& encoded, QSizeF size, qreal devicePixelRatio, QObject* receiver,
                         const std::function<void()>& ready);

    // What the pool read of an image: its size in pixels and the box of its pixels that are not wholly
    // transparent (its ink; null when it has none). An invalid size when the bytes do not decode.
    struct Facts {
        QSize size;
        QRect ink;
    };
    // The facts of `encoded` when they are known; none while the pool reads them (then `ready` runs as
    // for picture()).
    static std::optional<Facts> facts(const QByteArray& encoded, QObject* receiver,
                                      const std::function<void()>& ready);

    // Pictures and facts made so far, on the pool, since the program started (for tests).
    static int made();
};

}  // namespace velmora
