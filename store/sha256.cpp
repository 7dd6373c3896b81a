/*
 * Hashes bytes with Nettle's SHA-256 and counts line breaks in the same pass. Files read block by
 * block and streams written through DigestingStream both feed ContentDigest, which passes the
 * bytes on to Sha256. Taking the hex digest ends a hash, so all updates come first and the digest
 * is taken once.
 */
#include "store/sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "store/input_file.h"

namespace orlimar {

Sha256::Sha256() {
    sha256_init(&context_);
}

void Sha256::Update(std::string_view bytes) {
    sha256_update(&context_, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

std::string Sha256::HexDigest() {
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context_, SHA256_DIGEST_SIZE, digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : digest) {
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0xf]);
    }
    return hex;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return hash.HexDigest();
}

void ContentDigest::Update(std::string_view bytes) {
    hash_.Update(bytes);
    lines_ += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    // An empty piece leaves the flag as it was: after "a\n" and then "" the text still ends in a
    // line break. back() must not be called on an empty view.
    if (!bytes.empty()) {
        unterminated_ = bytes.back() != '\n';
    }
}

FileDigest ContentDigest::Finish() {
    return FileDigest{hash_.HexDigest(), lines_, unterminated_};
}

FileDigest DigestFile(const std::string& path) {
    std::ifstream in;
    if (const std::string problem = OpenRegularFile(path, in); !problem.empty()) {
        throw std::runtime_error("cannot read '" + path + "': " + problem);
    }
    ContentDigest digest;
    std::string block(1 << 16, '\0');
    // A short last block makes read() fail while gcount() still holds its bytes: 65537 bytes give
    // one full block, then 1 byte.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        digest.Update(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) {
        throw std::runtime_error("cannot read '" + path + "'");
    }
    return digest.Finish();
}

DigestingStream::int_type DigestingStream::overflow(int_type ch) {
    // An eof carries no byte to digest; not_eof() turns it into a value that means success.
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    const char byte = traits_type::to_char_type(ch);
    xsputn(&byte, 1);
    return ch;
}

std::streamsize DigestingStream::xsputn(const char* bytes, std::streamsize count) {
    digest_.Update(std::string_view(bytes, static_cast<std::size_t>(count)));
    target_.write(bytes, count);
    return count;
}

int DigestingStream::sync() {
    target_.flush();
    return 0;
}

FileDigest DigestingStream::Digest() {
    stream_.flush();
    return digest_.Finish();
}

}  // namespace orlimar
