// SHA-256 against the standard test vectors, fed whole and in pieces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/sha256.h"

namespace orlimar {
namespace {

struct Vector {
    std::string message;
    std::string digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    // 56 bytes: the length no longer fits in the first block.
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "qrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, StandardVectors) {
    for (const Vector& v : kVectors) {
        EXPECT_EQ(Sha256Hex(v.message), v.digest) << v.message.size() << " bytes";
    }
}

TEST(Sha256, PiecesGiveTheSameDigestWhereverTheyAreCut) {
    for (const Vector& v : kVectors) {
        // SHA-256 works on 64-byte blocks: 63, 64 and 65 cut just before, on and just after a
        // block's end, and 1000 passes several blocks in one call.
        for (const std::size_t piece : {1u, 7u, 63u, 64u, 65u, 1000u}) {
            Sha256 hash;
            // The empty message never enters this loop, so its digest is taken without any Update.
            // substr shortens the last piece: a million bytes by 7 end with a piece of 1.
            for (std::size_t at = 0; at < v.message.size(); at += piece) {
                hash.Update(std::string_view(v.message).substr(at, piece));
            }
            EXPECT_EQ(hash.HexDigest(), v.digest) << v.message.size() << " bytes by " << piece;
        }
    }
}

TEST(Sha256, FileDigestAndUnreadableFile) {
    const auto path = std::filesystem::temp_directory_path() / "orlimar-sha256-test.bin";
    // More than one read's worth, with line breaks on both sides of the read boundary.
    std::string text(200000, 'a');
    // Line breaks fall at 65530, 65537 and so on to 199993; the six letters after the last one add
    // no line to the count.
    for (std::size_t at = 65530; at < text.size(); at += 7) {
        text[at] = '\n';
    }
    // The temporary stream closes at the end of this statement, so the text is written out before
    // DigestFile opens the file.
    std::ofstream(path, std::ios::binary) << text;
    const FileDigest digest = DigestFile(path.string());
    EXPECT_EQ(digest.sha256, Sha256Hex(text));
    EXPECT_EQ(digest.lines, static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')));
    // Removing the file also sets up the unreadable path for the check below.
    std::filesystem::remove(path);
    EXPECT_THROW(DigestFile(path.string()), std::runtime_error);
}

}  // namespace
}  // namespace orlimar
