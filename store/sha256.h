#pragma once
// SHA-256 for the checksums that provenance files carry, computed by Nettle; this file adds the
// hex form, the line count that goes with a file's digest, and a stream that digests as it writes.
//
// Incremental: feed the bytes in any pieces with Update(), then take the digest once. The hex
// form is lower case, as `sha256sum` prints it, so a file's checksum can be checked by hand.

#include <nettle/sha2.h>

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace orlimar {

class Sha256 {
  public:
    Sha256();

    void Update(std::string_view bytes);

    // The digest of everything fed so far as 64 lower-case hex digits. Ends the hash: call once.
    std::string HexDigest();

  private:
    sha256_ctx context_{};
};

// The hex digest of `bytes`.
std::string Sha256Hex(std::string_view bytes);

// A file's SHA-256 and the number of line breaks in it, from one read.
struct FileDigest {
    std::string sha256;
    std::uint64_t lines = 0;    // line breaks
    bool unterminated = false;  // bytes after the last line break

    // The lines after the first (a CSV's rows after its header), a last one without its line
    // break included.
    std::uint64_t RowsAfterHeader() const {
        const std::uint64_t all = lines + (unterminated ? 1 : 0);
        return all > 0 ? all - 1 : 0;
    }
};

// The FileDigest of bytes fed in any pieces.
class ContentDigest {
  public:
    void Update(std::string_view bytes);

    // Ends the digest: call once.
    FileDigest Finish();

  private:
    Sha256 hash_;
    std::uint64_t lines_ = 0;
    bool unterminated_ = false;
};

// Throws std::runtime_error naming the path when the file cannot be read.
FileDigest DigestFile(const std::string& path);

// Passes everything written to Stream() on to `target` and digests it on the way, so that a file
// still being written (and not yet in place) has its digest ready when it is finished. Failures of
// `target` are left to `target` to report.
class DigestingStream : private std::streambuf {
  public:
    explicit DigestingStream(std::ostream& target) : target_(target), stream_(this) {}

    std::ostream& Stream() { return stream_; }

    // The digest of everything written so far. Ends the digest: call once.
    FileDigest Digest();

  private:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override;

    std::ostream& target_;
    std::ostream stream_;
    ContentDigest digest_;
};

}  // namespace orlimar
