// SHA-256 (FIPS 180-4), small and dependency-free: it names the exact
// plug-in binary a flight was flown with, so two builds can be told apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

class Sha256 {
public:
    Sha256();
    void Update(const void* data, size_t size);
    /// The digest as 64 lowercase hex digits; the object is spent afterwards.
    std::string HexDigest();

private:
    void Block(const uint8_t* block);

    uint32_t state_[8];
    uint8_t buffer_[64];
    size_t buffered_ = 0;
    uint64_t totalBytes_ = 0;
};

std::string Sha256Hex(const std::string& bytes);

}  // namespace sim
