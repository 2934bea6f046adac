#include "platform/ini/inifile.h"

#include "platform/runtime/regular_file.h"

#include <QStringDecoder>

#include <optional>

namespace ini {

namespace {

// Windows-1252 in 0x80..0x9F; the rest of the range is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One line (without its "\n") decoded, as UTF-8 with `utf8` or else as
// Windows-1252, into `buffer`, which is reused from line to line so that a
// file of millions of lines allocates nothing per line. A byte-order mark at
// the start of the file is skipped.
QStringView decodeLine(QByteArrayView raw, QStringDecoder* utf8, bool firstLine, QString& buffer) {
    if (buffer.size() < raw.size()) buffer.resize(raw.size());
    QChar* out = buffer.data();
    QChar* end = out;
    if (utf8 != nullptr) {
        end = utf8->appendToBuffer(out, raw);
        if (firstLine && end > out && *out == QChar(0xFEFF)) ++out;
    } else {
        for (const char ch : raw) {
            const auto b = static_cast<unsigned char>(ch);
            *end++ = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t{b});
        }
    }
    return QStringView(out, end).trimmed();
}

// The file's bytes, or nothing when it cannot be read as an INI file: it is
// missing or unreadable, is no regular file (a FIFO put in its place must not
// hang start-up, nor a device feed it forever), or is larger than any INI
// file the program reads could be.
std::optional<QByteArray> readBytes(const QString& fileName) {
    const rtl::OpenedForReading file = rtl::openForReading(fileName);
    if (!file.isRegular() || file.status.st_size > kMaxFileBytes) return std::nullopt;
    std::optional<QByteArray> bytes = rtl::readAtMost(file.fd.get(), kMaxFileBytes + 1);
    if (bytes && bytes->size() > kMaxFileBytes) return std::nullopt;  // grew past the bound while it was read
    return bytes;
}

bool sameName(QStringView a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString unquote(QStringView v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.sliced(1, v.size() - 2).toString();
    return v.toString();
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {
    if (std::optional<QByteArray> bytes = readBytes(fileName)) {
        bytes_ = std::move(*bytes);
        utf8_ = QByteArrayView(bytes_).isValidUtf8();
    }
}

TIniFile::Found TIniFile::find(const QString& section, const QString* ident) const {
    Found found;
    const QByteArrayView all(bytes_);
    QString buffer;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    for (qsizetype at = 0; at < all.size();) {
        const qsizetype nl = all.indexOf('\n', at);
        const qsizetype end = nl < 0 ? all.size() : nl;
        const QByteArrayView raw = all.sliced(at, end - at);
        const bool firstLine = at == 0;
        at = end + 1;
        // Outside the section asked for only headers count; a line whose
        // first byte past ASCII blanks is ASCII and no "[" is none, whatever
        // its encoding, and is passed over undecoded.
        if (!found.section) {
            qsizetype i = 0;
            while (i < raw.size() && (raw[i] == ' ' || (raw[i] >= '\t' && raw[i] <= '\r'))) ++i;
            if (i == raw.size() || (static_cast<unsigned char>(raw[i]) < 0x80 && raw[i] != '[')) continue;
        }
        const QStringView line = decodeLine(raw, utf8_ ? &utf8 : nullptr, firstLine, buffer);
        if (line.isEmpty() || line.front() == u';') continue;
        if (line.front() == u'[') {
            if (found.section) return found;  // only the first section of the name counts
            const qsizetype close = line.indexOf(u']');
            const QStringView name = (close < 0 ? line.sliced(1) : line.sliced(1, close - 1)).trimmed();
            if (!sameName(name, section)) continue;
            found.section = true;
            if (ident == nullptr) return found;
            continue;
        }
        if (!found.section) continue;
        const qsizetype eq = line.indexOf(u'=');
        const QStringView key = eq < 0 ? line : line.first(eq).trimmed();
        if (!sameName(key, *ident)) continue;
        found.value = eq < 0 ? QString() : unquote(line.sliced(eq + 1).trimmed());
        return found;
    }
    return found;
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
    std::optional<QString> value = find(section, &ident).value;
    return value ? std::move(*value) : def;
}

bool TIniFile::SectionExists(const QString& section) const { return find(section, nullptr).section; }

bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
    return find(section, &ident).value.has_value();
}

}  // namespace ini
