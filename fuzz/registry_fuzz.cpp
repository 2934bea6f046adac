// libFuzzer target for the per-user settings file: parse, write back, parse
// again.
//
// The input is the file's text after its header line, so that mutations
// reach sections and values at once. A text the parser refuses (an
// ERegistryException) is no finding. One it reads must be written back as
// a text that reads back to the same keys (paths, in order) holding the same
// values (names, types, forms and data, in order), and writing that again
// must give the same bytes: a rewrite never changes what a setting means,
// nor the file once it has been written.
#include "platform/registry/hive.h"
#include "platform/registry/registry_exception.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

std::optional<reg::Hive> parsed(const QByteArray& text) {
    try {
        return reg::Hive::parse(text, QStringLiteral("fuzz"));
    } catch (const reg::ERegistryException&) {
        return std::nullopt;
    }
}

[[noreturn]] void finding(const char* what, const QByteArray& first, const QByteArray& second) {
    std::fprintf(stderr, "%s\n--- first written ---\n%s\n--- then ---\n%s\n", what, first.constData(),
                 second.constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Within the bound the parser reads, with room for the header.
    if (size > 64 * 1024) return 0;
    QByteArray text("VEXALON REGISTRY Version 1\n");
    text.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const std::optional<reg::Hive> first = parsed(text);
    if (!first) return 0;
    const QByteArray written = first->serialize();
    // A rewrite the file could not hold is refused before it is written.
    if (written.size() > reg::kMaxFileBytes) return 0;
    const std::optional<reg::Hive> again = parsed(written);
    if (!again) finding("the written text is refused", text, written);

    const auto& keys = first->keys();
    const auto& keysAgain = again->keys();
    if (keys.size() != keysAgain.size()) finding("another number of keys", text, written);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].path() != keysAgain[k].path()) finding("another key path", text, written);
        const auto& values = keys[k].values();
        const auto& valuesAgain = keysAgain[k].values();
        if (values.size() != valuesAgain.size()) finding("another number of values", text, written);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i].name != valuesAgain[i].name) finding("another value name", text, written);
            if (!reg::sameData(values[i], valuesAgain[i])) finding("another type or data", text, written);
            if (values[i].before != valuesAgain[i].before) finding("other lines above a value", text, written);
        }
    }
    if (again->serialize() != written) finding("a second rewrite changes the file", written, again->serialize());
    return 0;
}
