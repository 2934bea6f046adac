// Rewriting the sizes a zip's headers declare, for packages that lie about
// them: the reader tests, the worst-case benchmark and the xlsx fuzz target
// share it. Header-only, so that each of them takes it without a library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace xltest {

struct SizeClaims {
    std::optional<std::uint32_t> compressed, inflated;
};

namespace detail {

inline std::uint32_t get(const char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes; i-- > 0;) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

inline void put32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

}  // namespace detail

// Walks the central directory of the zip in `zip` (`size` bytes, no zip64)
// and, for each entry for which `claims(index, name)` gives sizes, writes them
// into its central header and into its local header. Returns how many entries
// were changed; 0 also when the directory cannot be found or walked.
template <class Claims>
std::size_t misstateSizes(char* zip, std::size_t size, Claims&& claims) {
    using detail::get;
    if (size < 22) return 0;
    std::size_t eocd = size - 22;
    while (std::memcmp(zip + eocd, "PK\x05\x06", 4) != 0) {
        if (eocd == 0 || size - eocd > 22 + 65535) return 0;
        --eocd;
    }
    const std::uint32_t entries = get(zip + eocd + 10, 2);
    std::size_t at = get(zip + eocd + 16, 4);
    std::size_t changed = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (at + 46 > eocd || std::memcmp(zip + at, "PK\x01\x02", 4) != 0) return changed;
        const std::size_t nameLength = get(zip + at + 28, 2);
        const std::size_t next = at + 46 + nameLength + get(zip + at + 30, 2) + get(zip + at + 32, 2);
        if (next > eocd) return changed;
        const std::size_t local = get(zip + at + 42, 4);
        const SizeClaims c = claims(std::size_t{i}, std::string_view(zip + at + 46, nameLength));
        if (c.compressed || c.inflated) {
            const bool localFits = local + 30 <= size && std::memcmp(zip + local, "PK\x03\x04", 4) == 0;
            if (c.compressed) {
                detail::put32(zip + at + 20, *c.compressed);
                if (localFits) detail::put32(zip + local + 18, *c.compressed);
            }
            if (c.inflated) {
                detail::put32(zip + at + 24, *c.inflated);
                if (localFits) detail::put32(zip + local + 22, *c.inflated);
            }
            ++changed;
        }
        at = next;
    }
    return changed;
}

}  // namespace xltest
