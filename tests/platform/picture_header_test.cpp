#include "platform/picture_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/headless/recorders.h"

namespace hs {
namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A PNG of chunks as given: a signature, an IHDR of w x h, then each chunk's type, claimed
// length and bytes (no CRC is checked before decoding, so none is right).
struct Chunk {
    const char* type;
    uint32_t claimed;
    std::size_t bytes;
};
std::vector<uint8_t> png_of(uint32_t w, uint32_t h, std::vector<Chunk> chunks) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    put32(out, 13);
    out.insert(out.end(), {'I', 'H', 'D', 'R'});
    put32(out, w);
    put32(out, h);
    out.insert(out.end(), {8, 6, 0, 0, 0});
    put32(out, 0);
    for (const Chunk& c : chunks) {
        put32(out, c.claimed);
        out.insert(out.end(), c.type, c.type + 4);
        out.insert(out.end(), c.bytes, 0x78);
        if (c.claimed == c.bytes) put32(out, 0);
    }
    return out;
}

// A 79-byte PNG whose data chunk claims 0x7fffffff bytes once held a frame for a second, and
// 400 KB of data in a 64 x 64 PNG for a quarter of one: both are refused before decoding.
TEST(CheckPicture, RefusesWhatCannotBeAPictureBeforeDecoding) {
    const uint8_t red[3] = {200, 40, 40};
    const std::vector<uint8_t> good = headless::encode_png(64, 48, red);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::size_t max_bytes;
        const char* says;  // empty: accepted
    } cases[] = {
        {"a real picture", good, 1 << 20, ""},
        {"a chunk claiming 2 GB", png_of(64, 64, {{"IDAT", 0x7fffffff, 34}}), 1 << 20, "runs past the end"},
        {"400 KB of data for 64 x 64", png_of(64, 64, {{"IDAT", 400000, 400000}, {"IEND", 0, 0}}), 1 << 20,
         "more image data than a picture of its size"},
        {"data spread over many chunks",
         png_of(64, 64, std::vector<Chunk>(40, Chunk{"IDAT", 1000, 1000})), 1 << 20, "more image data"},
        {"no end", png_of(64, 64, {{"IDAT", 100, 100}}), 1 << 20, "cut short"},
        {"no data", png_of(64, 64, {{"IEND", 0, 0}}), 1 << 20, "no image data"},
        {"over the byte limit", good, 64, "larger than 64 bytes"},
        {"too wide", png_of(5000, 10, {{"IDAT", 10, 10}, {"IEND", 0, 0}}), 1 << 20, "beyond 1024 pixels a side"},
        {"no picture at all", std::vector<uint8_t>{'<', 'h', 't', 'm', 'l', '>'}, 1 << 20, "not a PNG or JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        const auto header = check_picture(c.bytes.data(), c.bytes.size(), c.max_bytes, 1024, &why);
        if (*c.says == '\0') {
            ASSERT_TRUE(header) << why;
            EXPECT_EQ(header->width, 64);
            EXPECT_EQ(header->height, 48);
        } else {
            EXPECT_FALSE(header);
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
        }
    }
}

}  // namespace
}  // namespace hs
