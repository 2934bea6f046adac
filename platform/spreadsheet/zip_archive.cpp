/*
 * Opens a zip package, either held in memory or read through a file descriptor, with libzip, and
 * reads its parts under the limits of ZipLimits. Before libzip sees the archive, checkDirectory
 * scans its end records through a caller-supplied reader and refuses directories that are too
 * large. open then has indexParts build a vector of every non-directory entry, sorted by
 * normalised name, and refuses any name that appears twice. Lookups normalise the requested name
 * the same way and binary-search that vector. Reads stream through readInto, which checks the
 * declared sizes first and then the running inflated counts of the part and of the whole archive.
 * Each refusal goes through fail, which throws a ReadError worded by readFailure.
 */
#include "platform/spreadsheet/zip_archive.h"

#include "platform/runtime/regular_file.h"

#include <QLocale>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <array>
#include <memory>
#include <vector>

namespace xl {

// Every fail() call builds its message here, so the file name always comes before the reason.
QString readFailure(const QString& fileName, const QString& what) {
    return QStringLiteral("No se puede leer el archivo \"%1\": %2.").arg(fileName, what);
}

namespace {

const QString kDamaged = QStringLiteral("el archivo está dañado o incompleto");

// Owns a zip_error_t for one libzip call, so the struct is finalised on every path, including when
// fail() throws right after the call. Copying is deleted because a copy would finalise the same
// struct a second time.
struct ErrorGuard {
    zip_error_t error;
    ErrorGuard() { zip_error_init(&error); }
    ~ErrorGuard() { zip_error_fini(&error); }
    ErrorGuard(const ErrorGuard&) = delete;
    ErrorGuard& operator=(const ErrorGuard&) = delete;
};

// Deleter for the unique_ptr in readInto, so an opened entry is closed even when a limit check or
// the consumer throws partway through a part.
struct FileCloser {
    void operator()(zip_file_t* f) const noexcept { zip_fclose(f); }
};

QString partName(const std::string& name) { return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())); }

// Returns the digit's value, or -1 for any other character; normalisedPartName uses -1 both to
// reject an escape and to keep its characters as written.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Escapes are decoded before the name is split, so "%2F" acts as a separator and "%2e%2e" as a
// "..". Decoded bytes are never decoded again: "%2541" gives "%41".
std::string normalisedPartName(std::string_view name) {
    std::string decoded;
    decoded.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // An escape needs two characters after the '%' (index i + 2 must exist). A trailing "%" or
        // "%4", or a non-hex pair such as "%zz", is copied unchanged one character at a time.
        const int high = name[i] == '%' && i + 2 < name.size() ? hexValue(name[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(name[i + 2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += name[i];
        }
    }
    std::vector<std::string_view> segments;
    const std::string_view all(decoded);
    std::size_t start = 0;
    // The loop runs while start <= size, so the text after the last separator is also taken as a
    // segment; when the name ends in a separator, that last segment is empty and is dropped. A
    // ".." with nothing before it removes nothing, so "../a" gives "a".
    while (start <= all.size()) {
        std::size_t end = all.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view segment = all.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        // After the last segment, end equals size, so start becomes size + 1 and the loop ends.
        start = end + 1;
    }
    std::string out;
    out.reserve(decoded.size());
    for (const std::string_view segment : segments) {
        if (!out.empty()) out += '/';
        out += segment;
    }
    // Only bytes 'A'..'Z' change, one byte at a time. UTF-8 multibyte sequences lie outside that
    // range and keep their case, so "É" and "é" stay different names.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The reader lambda copies from the byte array and returns fewer bytes only past its end. Because
// freep is 0, libzip reads the QByteArray's own storage without freeing it.
ZipArchive::ZipArchive(const QByteArray& bytes, const QString& fileName, ZipLimits limits)
    : fileName_(fileName), limits_(limits) {
    const auto size = static_cast<std::uint64_t>(bytes.size());
    checkDirectory(size, [&bytes, size](std::uint64_t offset, char* out, std::size_t wanted) -> std::size_t {
        if (offset >= size) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size - offset));
        std::memcpy(out, bytes.constData() + offset, n);
        return n;
    });
    ErrorGuard err;
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &err.error);
    // At this point nothing has been handed to libzip, so the only thing left to do is throw.
    if (src == nullptr) fail(kDamaged);
    open(src);
}

ZipArchive::ZipArchive(int fd, std::uint64_t size, const QString& fileName, ZipLimits limits)
    : fileName_(fileName), limits_(limits) {
    const auto cannotRead = [&] {
        fail(QStringLiteral("no se puede leer (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    };
    checkDirectory(size, [&](std::uint64_t offset, char* out, std::size_t wanted) -> std::size_t {
        // A negative count from rtl::readAt raises the read failure, whose text comes from the
        // current errno.
        const std::ptrdiff_t got = rtl::readAt(fd, size, offset, out, wanted);
        if (got < 0) cannotRead();
        return static_cast<std::size_t>(got);
    });
    // libzip closes what it is given; the caller keeps its own descriptor.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) cannotRead();
    // The duplicate descriptor becomes the FILE that libzip will own. If fdopen fails, the
    // duplicate is closed here so it is not leaked, and errno is restored afterwards because close
    // may change it and cannotRead reads it.
    std::FILE* file = ::fdopen(own, "rb");
    if (file == nullptr) {
        const int saved = errno;
        ::close(own);
        errno = saved;
        cannotRead();
    }
    ErrorGuard err;
    // Only the size checked: a file grown meanwhile is read no further.
    zip_source_t* src = zip_source_filep_create(file, 0, static_cast<zip_int64_t>(size), &err.error);
    // The source was not created, so libzip never took the FILE, and closing it stays this code's
    // job.
    if (src == nullptr) {
        std::fclose(file);
        fail(kDamaged);
    }
    open(src);
}

void ZipArchive::open(zip_source* src) {
    ErrorGuard err;
    // No ZIP_CHECKCONS: it refuses streamed entries (data descriptors) that
    // Apache POI and others write; libzip bounds-checks every read anyway.
    archive_ = zip_open_from_source(src, ZIP_RDONLY, &err.error);
    if (archive_ == nullptr) {
        // The open failed, so the source is still this code's to free.
        zip_source_free(src);
        fail(kDamaged);
    }
    // If indexParts throws, the constructor does not finish and ~ZipArchive never runs. The
    // archive must therefore be discarded here or it would stay open.
    try {
        indexParts();
    } catch (...) {
        zip_discard(archive_);
        archive_ = nullptr;
        throw;
    }
}

ZipArchive::~ZipArchive() {
    if (archive_ != nullptr) zip_discard(archive_);
}

// The moved-from object's pointer is set to null, so only one destructor discards the archive.
// Move assignment is deleted, so this constructor is the only way an archive changes owner.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(other.archive_), parts_(std::move(other.parts_)), fileName_(std::move(other.fileName_)), limits_(other.limits_),
      totalRead_(other.totalRead_) {
    other.archive_ = nullptr;
}

void ZipArchive::fail(const QString& what) const { throw ReadError(readFailure(fileName_, what)); }

namespace {

// Reads from the highest byte down to the lowest. For example, the bytes 0x34 0x12 give 0x1234.
std::uint64_t littleEndian(const char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes; i-- > 0;) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

}  // namespace

// Counts are formatted with es_UY digit grouping. The caller passes "declara" when the count comes
// from the end records, or "tiene" when it comes from libzip's count of entries.
void ZipArchive::tooManyEntries(const char* verb, std::uint64_t count) const {
    const QLocale spanish(QLocale::Spanish, QLocale::Uruguay);
    fail(QStringLiteral("%1 %2 partes, más de las %3 que puede tener un libro de Excel; el archivo está dañado o manipulado")
             .arg(QString::fromUtf8(verb), spanish.toString(static_cast<qulonglong>(count)),
                  spanish.toString(static_cast<qulonglong>(limits_.maxEntries))));
}

void ZipArchive::checkDirectory(std::uint64_t size, const ReadAt& readAt) const {
    // libzip looks for end records in the last bytes of the archive, as far
    // back as the longest comment and a zip64 locator reach, and reads the
    // central directory of each record it finds there that could be one; of
    // each, it first makes room for every entry the record counts.
    constexpr std::uint64_t kEnd = 22, kLocator = 20, kEnd64 = 56;
    // The window is at most 22 + 65535 + 20 = 65577 bytes, or the whole archive when the archive
    // is smaller. An empty archive gives an empty window, and the loop below then finds nothing.
    const std::uint64_t window = std::min<std::uint64_t>(size, kEnd + 65535 + kLocator);
    std::vector<char> tail(static_cast<std::size_t>(window));
    // After a short read, the check is skipped so that libzip's own open gives the error.
    if (readAt(size - window, tail.data(), tail.size()) != tail.size()) return;  // libzip says what is wrong
    std::uint64_t entries = 0, largest = 0, directoryBytes = 0;
    // The signature is tried at every offset, and every match is counted, because a comment's
    // bytes may also hold "PK\x05\x06".
    for (std::size_t at = 0; at + kEnd <= tail.size(); ++at) {
        const char* end = tail.data() + at;
        if (std::memcmp(end, "PK\x05\x06", 4) != 0) continue;
        const std::uint64_t position = size - window + at;
        // The two 16-bit counts are this disk's entries and the total entries; the larger one is
        // kept.
        const std::uint64_t plainCounts[] = {littleEndian(end + 8, 2), littleEndian(end + 10, 2)};
        std::uint64_t count = std::max(plainCounts[0], plainCounts[1]);
        std::uint64_t bytes = littleEndian(end + 12, 4);
        std::uint64_t offset = littleEndian(end + 16, 4);
        // A zip64 locator sits exactly 20 bytes before the plain record, and its bytes 8..15 give
        // the offset of the zip64 record.
        if (at >= kLocator && std::memcmp(end - kLocator, "PK\x06\x07", 4) == 0) {
            // A zip64 record: the plain record's 0xFFFF says "see there"; where
            // the counts disagree otherwise, the larger is believed.
            const std::uint64_t recordAt = littleEndian(end - kLocator + 8, 8);
            std::array<char, kEnd64> record{};
            // The condition is written as size - recordAt >= 56, after checking recordAt <= size,
            // so a huge offset cannot wrap the sum. The record is used only when all 56 bytes can
            // be read and its signature matches.
            if (recordAt <= size && size - recordAt >= kEnd64 && readAt(recordAt, record.data(), record.size()) == record.size() &&
                std::memcmp(record.data(), "PK\x06\x06", 4) == 0) {
                count = std::max(littleEndian(record.data() + 24, 8), littleEndian(record.data() + 32, 8));
                for (const std::uint64_t plain : plainCounts)
                    if (plain != 0xFFFF) count = std::max(count, plain);
                bytes = littleEndian(record.data() + 40, 8);
                offset = littleEndian(record.data() + 48, 8);
            }
        }
        largest = std::max(largest, count);
        // Each record adds at most maxEntries + 1, so many records cannot wrap the sum, yet a
        // single record over the limit still pushes the sum past it. For example, with a limit of
        // 100,000, a record that declares 2^64-1 entries adds 100,001.
        entries += std::min(count, limits_.maxEntries + 1);
        // Only a directory that ends before its record is read.
        if (offset <= position && bytes <= position - offset) directoryBytes += bytes;
    }
    // When one record alone passes the limit, the message names its count; otherwise it names the
    // sum over all records.
    if (entries > limits_.maxEntries) tooManyEntries("declara", largest > limits_.maxEntries ? largest : entries);
    if (directoryBytes > limits_.maxDirectoryBytes)
        fail(QStringLiteral("su índice de partes ocupa más de %1 MiB, mucho más que el de un libro de Excel; el archivo está dañado o manipulado")
                 .arg(limits_.maxDirectoryBytes >> 20));
}

void ZipArchive::indexParts() {
    // Of two parts with one name some tools read the first and others the
    // last, so what would be imported might not be what the user sees. The
    // names are those lookups see (libzip's reading of the name's encoding).
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    // A directory within its byte limit may still list more entries than its
    // records count (libzip reads on while there are bytes, as Info-ZIP
    // writes past 65,535 entries without zip64).
    if (count > 0 && static_cast<std::uint64_t>(count) > limits_.maxEntries)
        tooManyEntries("tiene", static_cast<std::uint64_t>(count));
    struct Named {
        std::string normalised;
        const char* written;
        zip_uint64_t index;
    };
    std::vector<Named> names;
    names.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive_, index, 0);
        // An entry whose name libzip cannot give is skipped and is never a part.
        if (name == nullptr) continue;
        const std::size_t length = std::strlen(name);
        if (length == 0 || name[length - 1] == '/' || name[length - 1] == '\\') continue;  // a directory
        std::string normalised = normalisedPartName(name);
        // A name such as "." or "a/.." normalises to nothing and is skipped like a directory.
        if (normalised.empty()) continue;
        names.push_back(Named{std::move(normalised), name, index});
    }
    // The stable sort keeps archive order among equal names, so twice points at the earlier entry
    // and the message names the earlier spelling first.
    std::stable_sort(names.begin(), names.end(), [](const Named& a, const Named& b) { return a.normalised < b.normalised; });
    const auto twice = std::adjacent_find(names.begin(), names.end(),
                                          [](const Named& a, const Named& b) { return a.normalised == b.normalised; });
    if (twice != names.end()) {
        const QString first = QString::fromUtf8(twice->written);
        const QString second = QString::fromUtf8(std::next(twice)->written);
        // When both entries are written identically, the name is shown once; otherwise both
        // spellings are shown.
        if (first == second) fail(QStringLiteral("el archivo está dañado: tiene dos partes con el nombre «%1»").arg(first));
        fail(QStringLiteral("el archivo está dañado: tiene dos partes con el nombre «%1», escrito también «%2»").arg(first, second));
    }
    parts_.reserve(names.size());
    // parts_ ends up in the sorted order that the lower_bound in locate relies on.
    for (Named& n : names) parts_.emplace_back(std::move(n.normalised), n.index);
}

// Normalises the requested name, then binary-searches parts_; it returns -1 when that name is
// absent.
std::int64_t ZipArchive::locate(const std::string& name) const {
    const std::string key = normalisedPartName(name);
    const auto it = std::lower_bound(parts_.begin(), parts_.end(), key,
                                     [](const auto& part, const std::string& k) { return part.first < k; });
    if (it == parts_.end() || it->first != key) return -1;
    return static_cast<std::int64_t>(it->second);
}

bool ZipArchive::contains(const std::string& name) const { return locate(name) >= 0; }

ZipArchive::DeclaredSizes ZipArchive::declaredSizes(const std::string& name) const {
    const std::int64_t index = locate(name);
    zip_stat_t st;
    zip_stat_init(&st);
    // A missing part and a failed stat both give the all-zero result, just as unknown sizes do
    // below.
    if (index < 0 || zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0) return {};
    DeclaredSizes sizes;
    if (st.valid & ZIP_STAT_SIZE) sizes.inflated = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE) sizes.compressed = st.comp_size;
    return sizes;
}

void ZipArchive::read(const std::string& name, const Sink& sink) {
    // A single 64 KiB buffer is reused for every chunk. The sink sees each chunk before the next
    // zip_fread overwrites it, so it must copy whatever it keeps.
    std::array<char, 64 * 1024> chunk;
    readInto(name, [&chunk] { return std::span<char>(chunk); }, [&](std::size_t n) { sink(chunk.data(), n); });
}

void ZipArchive::readInto(const std::string& name, const std::function<std::span<char>()>& room,
                          const std::function<void(std::size_t)>& filled) {
    const std::int64_t index = locate(name);
    if (index < 0)
        fail(QStringLiteral("falta la parte «%1»; el archivo está dañado o no es un libro de Excel").arg(partName(name)));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0) fail(kDamaged);
    // Encryption is checked from the stat before the entry is opened, so an encrypted part gets
    // the password message instead of a generic error.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        fail(QStringLiteral("está protegido con contraseña; quite la contraseña y vuelva a guardarlo"));
    const auto tooLarge = [&] {
        fail(QStringLiteral("la parte «%1» ocupa más de %2 MiB al descomprimirla; el archivo es demasiado grande o está manipulado")
                 .arg(partName(name))
                 .arg(limits_.maxPartBytes >> 20));
    };
    const auto tooDense = [&] {
        fail(QStringLiteral("la parte «%1» se descomprime en una proporción anómala (más de %2 a 1), propia de un archivo manipulado")
                 .arg(partName(name))
                 .arg(limits_.maxRatio));
    };
    const auto tooMuch = [&] {
        fail(QStringLiteral("sus partes ocupan más de %1 MiB al descomprimirlas; el archivo es demasiado grande o está manipulado")
                 .arg(limits_.maxTotalBytes >> 20));
    };
    // An unknown compressed size counts as 0, and ratioBroken then divides by 1, so only the grace
    // size spares such a part.
    const std::uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    // With the default 4 MiB grace and a ratio of 200, a part of 102,400 compressed bytes that
    // inflates to 20,971,520 bytes gives 204, which is at least 200, so it is refused. Parts of 4
    // MiB or less are never refused by ratio.
    const auto ratioBroken = [&](std::uint64_t inflated) {
        return inflated > limits_.ratioGraceBytes && inflated / (compressed == 0 ? 1 : compressed) >= limits_.maxRatio;
    };
    // The declared sizes are checked before any inflation, to refuse early; since a header may
    // lie, the loop checks again against the bytes actually read.
    if (st.valid & ZIP_STAT_SIZE) {
        if (st.size > limits_.maxPartBytes) tooLarge();
        if (ratioBroken(st.size)) tooDense();
        // totalRead_ covers every part read earlier from this archive, including reads that
        // stopped with an exception.
        if (totalRead_ + st.size > limits_.maxTotalBytes) tooMuch();
    }

    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(archive_));
        // Besides a missing or wrong password, libzip can also report an encryption method it does
        // not support, and each of these gets the password message.
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            fail(QStringLiteral("está protegido con contraseña; quite la contraseña y vuelva a guardarlo"));
        fail(kDamaged);
    }
    std::uint64_t inflated = 0;
    for (;;) {
        // room() is asked again before each read, so the consumer may hand out a different buffer
        // or size each time. A read of 0 bytes ends the part.
        const std::span<char> into = room();
        const zip_int64_t n = zip_fread(file.get(), into.data(), into.size());
        if (n < 0) fail(kDamaged);
        if (n == 0) break;
        inflated += static_cast<std::uint64_t>(n);
        // Both counters grow before the checks, and filled is told only once all checks pass, so
        // the consumer never receives bytes that break a limit.
        totalRead_ += static_cast<std::uint64_t>(n);
        if (inflated > limits_.maxPartBytes) tooLarge();
        if (ratioBroken(inflated)) tooDense();
        if (totalRead_ > limits_.maxTotalBytes) tooMuch();
        filled(static_cast<std::size_t>(n));
    }
}

// Goes through read(), so the same limits, including the archive-wide total, apply.
std::string ZipArchive::readAll(const std::string& name) {
    std::string out;
    read(name, [&out](const char* data, std::size_t size) { out.append(data, size); });
    return out;
}

}  // namespace xl
