// Rewriting the sizes a zip's headers declare, for packages that lie about
// them: the reader tests, the worst-case benchmark and the xlsx fuzz target
// share it. Header-only, so that each of them takes it without a library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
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

namespace detail {

inline void append(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

}  // namespace detail

// A zip that is little but a central directory of `entries` stored, empty
// entries named "0", "1", ... "z", "10", ... (in base 36; only the first has its local header, which
// starts the file as any zip starts), then its end records: with `zip64` a
// zip64 record and locator before the plain one (whose counts then read
// 0xFFFF), without it only the plain record, counting entries % 65536 as
// Info-ZIP does past 65,535.
inline std::string directoryOnlyZip(std::uint64_t entries, bool zip64) {
    using detail::append;
    std::string out;
    out.reserve(static_cast<std::size_t>(entries) * 53 + 200);
    append(out, 0x04034b50, 4);
    append(out, 20, 2);
    out.append(20, '\0');  // flags, method, time, date, crc, sizes
    append(out, 1, 2);
    append(out, 0, 2);
    out += '0';
    const std::uint64_t directoryAt = out.size();
    for (std::uint64_t i = 0; i < entries; ++i) {
        std::string name;
        for (std::uint64_t n = i;; n /= 36) {
            name.insert(name.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
            if (n < 36) break;
        }
        append(out, 0x02014b50, 4);
        append(out, 20, 2);  // made by
        append(out, 20, 2);  // needed
        append(out, 0, 2);   // flags
        append(out, 0, 2);   // stored
        append(out, 0, 4);   // time, date
        append(out, 0, 4);   // crc
        append(out, 0, 4);   // sizes
        append(out, 0, 4);
        append(out, name.size(), 2);
        append(out, 0, 2);  // extra
        append(out, 0, 2);  // comment
        append(out, 0, 2);  // disk
        append(out, 0, 2);  // internal attributes
        append(out, 0, 4);  // external attributes
        append(out, 0, 4);  // local header offset
        out += name;
    }
    const std::uint64_t directoryBytes = out.size() - directoryAt;
    if (zip64) {
        const std::uint64_t recordAt = out.size();
        append(out, 0x06064b50, 4);
        append(out, 44, 8);
        append(out, 45, 2);
        append(out, 45, 2);
        append(out, 0, 4);
        append(out, 0, 4);
        append(out, entries, 8);
        append(out, entries, 8);
        append(out, directoryBytes, 8);
        append(out, directoryAt, 8);
        append(out, 0x07064b50, 4);
        append(out, 0, 4);
        append(out, recordAt, 8);
        append(out, 1, 4);
    }
    append(out, 0x06054b50, 4);
    append(out, 0, 2);
    append(out, 0, 2);
    append(out, zip64 ? 0xFFFF : entries % 65536, 2);
    append(out, zip64 ? 0xFFFF : entries % 65536, 2);
    append(out, zip64 ? 0xFFFFFFFF : directoryBytes, 4);
    append(out, zip64 ? 0xFFFFFFFF : directoryAt, 4);
    append(out, 0, 2);
    return out;
}

}  // namespace xltest
