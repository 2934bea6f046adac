/*
 * Turns a compound document, given as bytes or as an open descriptor read on demand, into
 * WorkbookData by reading its Workbook stream and handing it to the BIFF8 parser. Both entry
 * points share readDocument, which takes a factory for the CompoundFile so that errors raised
 * while building it are caught like any other damage. Errors from the compound-file layer and the
 * BIFF8 parser are mapped to a ReadError with a Spanish message naming the file: too old,
 * password-protected, not a workbook, a sheet too large, or damaged.
 */
#include "platform/spreadsheet/xls/xls_reader.h"

#include "platform/spreadsheet/xls/biff8_reader.h"
#include "platform/spreadsheet/xls/compound_file.h"
#include "platform/runtime/regular_file.h"


#include <algorithm>
#include <cerrno>
#include <cstring>

namespace xl {
namespace {

// Every message opens as the other workbook readers' do: "No se puede leer
// el archivo "<name>": " and then what is wrong.
ReadError failure(const QString& fileName, const QString& what) {
    return ReadError(QStringLiteral("No se puede leer el archivo \"%1\": %2.").arg(fileName, what));
}

ReadError damagedFile(const QString& fileName, const QString& detail) {
    // Example: detail "x" for "a.xls" gives: No se puede leer el archivo "a.xls": está dañado o
    // incompleto (x).
    return failure(fileName, QStringLiteral("está dañado o incompleto (%1)").arg(detail));
}

ReadError tooOld(const QString& fileName) {
    return failure(fileName, QStringLiteral("es un libro de Excel 5.0/95 o anterior, un formato demasiado antiguo; "
                                            "ábralo en Excel y guárdelo como libro de Excel (.xlsx)"));
}

ReadError passwordProtected(const QString& fileName) {
    return failure(fileName, QStringLiteral("está protegido con contraseña; quítele la contraseña en Excel, "
                                            "guárdelo y vuelva a intentarlo"));
}

ReadError notAWorkbook(const QString& fileName) {
    return failure(fileName, QStringLiteral("no es un libro de Excel, sino otro tipo de documento de Office"));
}

bool hasStream(const std::vector<QString>& names, const QString& name) {
    // Case-insensitive, so a root stream named "WORKBOOK" or "book" is matched too.
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
}

}  // namespace

namespace {

// `open` makes the CompoundFile; its failures are damage as the rest.
template <class Open>
WorkbookData readDocument(const QString& fileName, std::size_t maxSheetBytes, const Open& open) {
    QByteArray workbook;
    try {
        // Built inside the try, so a CompoundFileError thrown while `open` builds the document
        // becomes a damagedFile message like the rest.
        const CompoundFile doc = open();
        // An encrypted .xlsx is a compound document holding the package.
        if (doc.hasRootEntry(QStringLiteral("EncryptionInfo")) ||
            doc.hasRootEntry(QStringLiteral("EncryptedPackage")))
            throw passwordProtected(fileName);
        // Two entries of either name are damage, whichever of them would be read.
        (void)doc.hasRootEntry(QStringLiteral("Workbook"));
        (void)doc.hasRootEntry(QStringLiteral("Book"));
        const auto names = doc.rootStreamNames();
        // "Workbook" is looked for first, so a document holding both streams is read as BIFF8 and
        // not refused as too old.
        if (hasStream(names, QStringLiteral("Workbook"))) workbook = doc.readRootStream(QStringLiteral("Workbook"));
        else if (hasStream(names, QStringLiteral("Book"))) throw tooOld(fileName);
        else throw notAWorkbook(fileName);
    } catch (const CompoundFileError& e) {
        // Only CompoundFileError is turned into damage here; the ReadErrors thrown in this block
        // pass through unchanged.
        throw damagedFile(fileName, e.message());
    }
    // Parsed after the first try ends, so the CompoundFile is already destroyed and BIFF errors
    // are not reported as compound-file damage.
    try {
        return parseBiff8Workbook(workbook, maxSheetBytes);
    } catch (const SheetTooLarge& e) {
        throw failure(fileName, e.message());
    } catch (const BiffError& e) {
        // Damaged leaves the switch and falls to the generic damage message that carries the
        // parser's detail.
        switch (e.kind()) {
        case BiffError::Kind::TooOld: throw tooOld(fileName);
        case BiffError::Kind::Encrypted: throw passwordProtected(fileName);
        case BiffError::Kind::Damaged: break;
        }
        throw damagedFile(fileName, e.message());
    }
}

}  // namespace

WorkbookData readCompoundDocument(const QByteArray& bytes, const QString& fileName, std::size_t maxSheetBytes) {
    // Checked before readDocument, so bytes without the signature are reported as not a workbook
    // rather than as damage.
    if (!CompoundFile::hasSignature(bytes)) throw notAWorkbook(fileName);
    return readDocument(fileName, maxSheetBytes, [&bytes] { return CompoundFile(bytes); });
}

WorkbookData readCompoundDocumentFile(int fd, std::uint64_t size, const QString& fileName, std::size_t maxSheetBytes) {
    // Adapts rtl::readAt to the reader's callback: a short count is passed on as the bytes
    // available, and a failed read becomes a ReadError built from errno right after the call.
    const auto source = [fd, size, &fileName](std::uint64_t offset, char* out, std::size_t wanted) {
        const std::ptrdiff_t got = rtl::readAt(fd, size, offset, out, wanted);
        if (got < 0)
            throw failure(fileName, QStringLiteral("no se puede leer (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return static_cast<std::size_t>(got);
    };
    return readDocument(fileName, maxSheetBytes, [&] { return CompoundFile(size, source); });
}

}  // namespace xl
