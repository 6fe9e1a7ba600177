/*
 * Exercises ImageBuffer, which owns grey pixels, and the functions that work on core::GreyView
 * windows into it. A test allocates a buffer, writes through its view or a child made from it, and
 * reads the result back. Child views share the parent's pixels and stride, so the buffer shows
 * both where a write landed and what it left alone.
 */
#include "common/platform/image_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Fills a view with a pattern that differs at every pixel of a small image.
void fill_pattern(const core::GreyView& v, int seed) {
    // Rows are 16 apart, so up to 16 columns by 16 rows get distinct values. With seed 1, pixel
    // (4, 2) gets 1 + 32 + 4 = 37.
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            v.row(y)[x] = static_cast<std::uint8_t>(seed + 16 * y + x);
}

TEST(ImageBuffer, AllocatesOnlySensibleSizes) {
    ImageBuffer b;
    EXPECT_TRUE(b.allocate(display_width, display_height));
    EXPECT_EQ(b.width(), 1024);
    EXPECT_EQ(b.height(), 768);
    EXPECT_EQ(b.view().stride, 1024);
    EXPECT_EQ(b.view().row(767)[1023], 0);
    // The buffer still holds 1024x768 when the first bad size arrives: a refused allocate() also
    // gives up the old image.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {5, -3}, {max_buffer_side + 1, 1}}) {
        EXPECT_FALSE(b.allocate(w, h)) << w << "x" << h;
        EXPECT_FALSE(b.allocated());
        EXPECT_EQ(b.width(), 0);
        EXPECT_EQ(b.view().pixels, nullptr);
    }
}

TEST(ImageBuffer, MovingLeavesTheSourceEmpty) {
    ImageBuffer a;
    ASSERT_TRUE(a.allocate(3, 2));
    std::uint8_t* pixels = a.view().pixels;
    ImageBuffer b(std::move(a));
    // The address survives the move, so views taken earlier still point at the pixels, now owned
    // by b.
    EXPECT_EQ(b.view().pixels, pixels);
    EXPECT_EQ(b.width(), 3);
    EXPECT_EQ(a.width(), 0);
    EXPECT_EQ(a.view().pixels, nullptr);
    ImageBuffer c;
    c = std::move(b);
    EXPECT_EQ(c.height(), 2);
    EXPECT_EQ(b.height(), 0);
    EXPECT_FALSE(b.allocated());
}

TEST(ImageBuffer, ChildWritesShowInTheParent) {
    ImageBuffer b;
    ASSERT_TRUE(b.allocate(20, 10));
    core::GreyView child, grandchild;
    ASSERT_TRUE(make_child(b.view(), 5, 3, 10, 6, child));
    EXPECT_EQ(child.width, 10);
    EXPECT_EQ(child.stride, 20);
    ASSERT_TRUE(make_child(child, 2, 1, 3, 2, grandchild));
    clear(grandchild, 9);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            // Offsets add up: 5 + 2 = 7 and 3 + 1 = 4, so the 3x2 grandchild covers columns 7 to 9
            // and rows 4 to 5.
            bool inside = x >= 7 && x < 10 && y >= 4 && y < 6;
            EXPECT_EQ(b.view().row(y)[x], inside ? 9 : 0) << x << "," << y;
        }
}

TEST(ImageBuffer, ChildMustLieInsideItsParent) {
    ImageBuffer b;
    ASSERT_TRUE(b.allocate(20, 10));
    core::GreyView child;
    EXPECT_TRUE(make_child(b.view(), 0, 0, 20, 10, child));
    struct Case {
        int x, y, w, h;
    };
    // 16 + 5 = 21 exceeds the width of 20, and 6 + 5 = 11 the height of 10. In the last two cases
    // x + w does not fit an int, so the bounds check must not depend on that sum.
    for (Case c : {Case{-1, 0, 5, 5},
                   {0, -1, 5, 5},
                   {16, 0, 5, 5},
                   {0, 6, 5, 5},
                   {0, 0, 0, 5},
                   {0, 0, 5, -1},
                   {2147483647, 0, 1, 1},
                   {1, 1, 2147483647, 1}}) {
        core::GreyView untouched{};
        EXPECT_FALSE(make_child(b.view(), c.x, c.y, c.w, c.h, untouched));
        EXPECT_EQ(untouched.pixels, nullptr);
    }
}

TEST(ImageBuffer, BytesRoundTripThroughAChildTopRowFirst) {
    ImageBuffer b;
    ASSERT_TRUE(b.allocate(8, 6));
    core::GreyView child;
    ASSERT_TRUE(make_child(b.view(), 1, 2, 5, 3, child));
    fill_pattern(child, 1);
    std::vector<std::uint8_t> bytes(15, 0);
    ASSERT_TRUE(copy_to_bytes(child, bytes.data(), bytes.size()));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 5);
    EXPECT_EQ(bytes[5], 17); // second row
    EXPECT_EQ(bytes[14], 1 + 32 + 4);
    clear(b.view(), 0);
    ASSERT_TRUE(copy_from_bytes(child, bytes.data(), bytes.size()));
    // Child pixel (0, 0) is buffer pixel (1, 2), and (4, 2) is (5, 4). The two zeros checked last
    // lie just above and just right of the child.
    EXPECT_EQ(b.view().row(2)[1], 1);
    EXPECT_EQ(b.view().row(4)[5], 37);
    EXPECT_EQ(b.view().row(1)[1], 0);
    EXPECT_EQ(b.view().row(2)[6], 0);
}

TEST(ImageBuffer, ShortByteArraysAreRefused) {
    ImageBuffer b;
    ASSERT_TRUE(b.allocate(4, 4));
    clear(b.view(), 3);
    // A 4x4 view needs 16 bytes; one short is refused in both directions before the first byte is
    // copied.
    std::vector<std::uint8_t> bytes(15, 77);
    EXPECT_FALSE(copy_to_bytes(b.view(), bytes.data(), bytes.size()));
    EXPECT_EQ(bytes[0], 77);
    EXPECT_FALSE(copy_from_bytes(b.view(), bytes.data(), bytes.size()));
    EXPECT_EQ(b.view().row(0)[0], 3);
}

TEST(ImageBuffer, PutBytesIsClippedAtEveryEdge) {
    struct Case {
        int x, y;
    };
    // A 3x3 array put at (x, y) into a 5x4 view: the array's element (0,0) would land at (x, y).
    for (Case c : {Case{-1, -1}, {3, 2}, {4, 3}, {-2, 2}, {1, 1}, {-3, 0}, {5, 0}, {0, 4}}) {
        ImageBuffer b;
        ASSERT_TRUE(b.allocate(5, 4));
        std::uint8_t bytes[9];
        for (int i = 0; i < 9; ++i) bytes[i] = static_cast<std::uint8_t>(10 + i);
        put_bytes(b.view(), c.x, c.y, 3, 3, bytes);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                int ax = x - c.x, ay = y - c.y;
                // Maps the target back to the array: for a put at (-1, -1), pixel (0, 0) shows
                // element (1, 1), 10 + 3 + 1 = 14. Puts at (-3, 0), (5, 0) and (0, 4) miss the
                // view entirely.
                int want = (ax >= 0 && ax < 3 && ay >= 0 && ay < 3) ? 10 + 3 * ay + ax : 0;
                EXPECT_EQ(b.view().row(y)[x], want) << "put at " << c.x << "," << c.y;
            }
    }
}

TEST(ImageBuffer, CopyViewPlacesAndClipsTheSource) {
    ImageBuffer source, target;
    ASSERT_TRUE(source.allocate(4, 3));
    ASSERT_TRUE(target.allocate(6, 5));
    fill_pattern(source.view(), 1);
    copy_view(source.view(), target.view(), 3, 3);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            bool inside = x >= 3 && y >= 3;
            int want = inside ? 1 + 16 * (y - 3) + (x - 3) : 0;
            EXPECT_EQ(target.view().row(y)[x], want) << x << "," << y;
        }
}

TEST(ImageBuffer, OverlappingViewsOfOneBufferCopyLikeAPicture) {
    for (auto [dx, dy] : {std::pair{1, 1}, {-1, -1}, {2, 0}, {0, -2}}) {
        ImageBuffer b;
        ASSERT_TRUE(b.allocate(8, 8));
        fill_pattern(b.view(), 0);
        std::vector<std::uint8_t> before(64);
        ASSERT_TRUE(copy_to_bytes(b.view(), before.data(), before.size()));
        core::GreyView part;
        ASSERT_TRUE(make_child(b.view(), 2, 2, 4, 4, part));
        // Source and target overlap. At shift (1, 1) a plain top-down copy would overwrite (3, 3)
        // before reading it as the source of (4, 4); the negative shifts catch a copy that runs
        // bottom-up regardless. The expected values therefore come from the snapshot in before.
        copy_view(part, b.view(), 2 + dx, 2 + dy);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(b.view().row(2 + dy + y)[2 + dx + x], before[(2 + y) * 8 + 2 + x])
                    << "shift " << dx << "," << dy;
    }
}

} // namespace
} // namespace platform
