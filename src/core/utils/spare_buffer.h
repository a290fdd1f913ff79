// The memory of one large buffer let go (a document's bytes once they are in their file), kept for the
// next buffer of about its size while a series of them is under way (the documents of a case arriving one
// after the other). Filling fresh memory costs the system a page fault per 4 KiB, more than decoding the
// bytes that fill it; memory already in use costs none. Outside a series nothing is kept.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace velmora {

class SpareBuffer {
public:
    // Buffers smaller than this are not worth keeping.
    static constexpr qsizetype kMinBytes = qsizetype(4) << 20;

    // While a Series lives, a buffer let go with keep() is kept for the next take(); when the last one
    // ends, the buffer kept is freed.
    class Series {
    public:
        Series();
        ~Series();
        Series(const Series&) = delete;
        Series& operator=(const Series&) = delete;
    };

    // Keeps the memory of `bytes` for the next take() when a series is under way and the buffer is large
    // and held by no one else (its content is never read again); frees it otherwise, as dropping it would.
    static void keep(QByteArray&& bytes);
    // A buffer of `size` bytes whose content is not set: the memory kept, when there is some, else new.
    static QByteArray take(qsizetype size);
    // Whether a buffer is kept now (for tests).
    static bool holdsOne();
};

}  // namespace velmora
