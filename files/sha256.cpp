/*
 * Computes SHA-256 over text handed over in pieces, and builds on it a digest that also counts
 * lines, for whole files or for output as it is written. Sha256 gathers bytes into blocks, each
 * folded by Compress into the running state_, and HexDigest pads and ends the message.
 * ContentDigest passes the same bytes to a Sha256 and to a newline count. DigestFile feeds it from
 * disk, while DigestingStream feeds it each byte on the way to target_. Ending a digest changes
 * the hash, so it comes once, after the last byte.
 */
#include "sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace orlimar {

namespace {

constexpr std::array<std::uint32_t, 64> kRound{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `bits` must lie in 1 to 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
constexpr std::uint32_t RotateRight(std::uint32_t value, int bits) {
    return (value >> bits) | (value << (32 - bits));
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Reads exactly 64 bytes at `block`, so callers pass a full buffer or a point with at least that
// much left.
void Sha256::Compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
        // Words are big-endian whatever the machine: bytes 61 62 63 80 (hex) give 0x61626380.
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 =
            RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 =
            RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The bindings name a copy, so state_ still holds the values from before this block when the
    // results are added to it below.
    auto [a, b, c, d, e, f, g, h] = state_;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + kRound[i] + w[i];
        const std::uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // The shift runs from h down to a so that each variable takes its neighbour's old value; e
        // needs the old d, hence its place before d = c.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> add{a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < state_.size(); ++i) {
        state_[i] += add[i];
    }
}

// With 10 bytes buffered, a piece of 150 gives 54 to fill the buffer, 64 compressed straight from
// the caller's memory, and 32 kept for the next call.
void Sha256::Update(std::string_view bytes) {
    totalBytes_ += bytes.size();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    if (buffered_ > 0) {
        const std::size_t take = std::min(left, buffer_.size() - buffered_);
        std::memcpy(buffer_.data() + buffered_, data, take);
        buffered_ += take;
        data += take;
        left -= take;
        // Stops while the block is still partial: the copy at the end writes from the buffer's
        // start and would lose what is gathered here.
        if (buffered_ < buffer_.size()) {
            return;
        }
        Compress(buffer_.data());
        buffered_ = 0;
    }
    for (; left >= buffer_.size(); data += buffer_.size(), left -= buffer_.size()) {
        Compress(data);
    }
    std::memcpy(buffer_.data(), data, left);
    buffered_ = left;
}

std::string Sha256::HexDigest() {
    // Taken before padding, because Update adds the padding to totalBytes_ too.
    const std::uint64_t bits = totalBytes_ * 8;
    // A one bit, zeros up to 56 bytes into a block, then the length in bits, big-endian.
    std::string padding(1, '\x80');
    // The total must end on a block edge: 3 buffered bytes take 1 + 52 + 8 more to make 64; with
    // 56 the length no longer fits, so 1 + 63 + 8 more make 128.
    padding.append((buffered_ < 56 ? 55 - buffered_ : 119 - buffered_), '\0');
    for (int shift = 56; shift >= 0; shift -= 8) {
        padding.push_back(static_cast<char>((bits >> shift) & 0xff));
    }
    Update(padding);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint32_t word : state_) {
        // Highest four bits first, leading zeros kept, so each word gives eight digits.
        for (int shift = 28; shift >= 0; shift -= 4) {
            hex.push_back(kHex[(word >> shift) & 0xf]);
        }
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
    // Counts newline bytes, so "a\nb" is one line: an unended last line adds nothing.
    lines_ += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

FileDigest ContentDigest::Finish() {
    return FileDigest{hash_.HexDigest(), lines_};
}

FileDigest DigestFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read '" + path + "': " + std::strerror(errno));
    }
    ContentDigest digest;
    std::string block(1 << 16, '\0');
    // The last, short read fails but still leaves bytes, which gcount() reports: 100000 bytes come
    // as 65536 and then 34464.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        digest.Update(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) {
        throw std::runtime_error("cannot read '" + path + "'");
    }
    return digest.Finish();
}

DigestingStream::int_type DigestingStream::overflow(int_type ch) {
    // An overflow call without a character has nothing to hash or write; not_eof turns it into a
    // success value.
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
    // Flushed first so that digest_ is finished only after what stream_ still holds has been
    // passed on.
    stream_.flush();
    return digest_.Finish();
}

}  // namespace orlimar
