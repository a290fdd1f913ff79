// The spare buffer: the memory of a large buffer let go is kept for the next one only while a series is
// under way, only when no one else holds it, and freed when the series ends.
#include "core/utils/spare_buffer.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(SpareBuffer, KeptOnlyInASeriesWhenLargeAndHeldByNoOneElse) {
    const qsizetype large = SpareBuffer::kMinBytes + 1;
    // Outside a series nothing is kept.
    SpareBuffer::keep(QByteArray(large, 'a'));
    EXPECT_FALSE(SpareBuffer::holdsOne());
    {
        const SpareBuffer::Series series;
        // A small buffer, or one another still holds, is not kept.
        SpareBuffer::keep(QByteArray(1000, 'b'));
        EXPECT_FALSE(SpareBuffer::holdsOne());
        QByteArray shared(large, 'c');
        const QByteArray reader = shared;
        SpareBuffer::keep(std::move(shared));
        EXPECT_FALSE(SpareBuffer::holdsOne());
        EXPECT_EQ(reader.count('c'), large);

        // A large buffer is: the next one asked for is written into the same memory, at its own size.
        QByteArray left(large, 'd');
        const char* memory = left.constData();
        SpareBuffer::keep(std::move(left));
        EXPECT_TRUE(SpareBuffer::holdsOne());
        const QByteArray next = SpareBuffer::take(large - 10);
        EXPECT_EQ(next.constData(), memory);
        EXPECT_EQ(next.size(), large - 10);
        EXPECT_FALSE(SpareBuffer::holdsOne());
        // With nothing kept, a new buffer of the size asked for.
        EXPECT_EQ(SpareBuffer::take(5).size(), 5);

        SpareBuffer::keep(QByteArray(large, 'e'));
        EXPECT_TRUE(SpareBuffer::holdsOne());
    }
    // The series' end frees what was kept.
    EXPECT_FALSE(SpareBuffer::holdsOne());
}
