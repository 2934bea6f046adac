/*
 * Tests ini::TIniFile reading. Each test writes a file into a temporary directory, builds a
 * TIniFile on that path, and checks ReadString, SectionExists and ValueExists. The cases cover
 * trimming, quotes, comments, case-insensitive names, and the first section and first key winning.
 * They also cover UTF-8 with a byte-order mark, Windows-1252 text, and the guards that make a
 * missing file, a folder, a FIFO, a device, or a file larger than ini::kMaxFileBytes read as the
 * default.
 */
#include "platform/ini/inifile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Each call overwrites the same abc.ini, so a test has one file at a time. EXPECT is used
    // because ASSERT cannot be used in a function that returns a value.
    QString write(const QByteArray& text) {
        const QString path = dir_.path() + QStringLiteral("/abc.ini");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(IniFileTest, ReadsValuesAsTheProfileFunctionsDo) {
    const ini::TIniFile ini(write(QByteArrayLiteral(
        "\xEF\xBB\xBF"
        "top=before any section\r\n"
        "; a comment\r\n"
        "[CONFIGURACION]\r\n"
        "HTMLDIR=C:\\html\\\r\n"
        "  Espacios  =   con blancos   \r\n"
        "Comillas=\"  entre comillas  \"\r\n"
        "Simples='x'\r\n"
        "Desparejas=\"x'\r\n"
        "PuntoComa=a;b ;c\r\n"
        "Igual=a=b\r\n"
        "Vacia=\r\n"
        "SinIgual\r\n"
        "HTMLDIR=segunda\r\n"
        "[ otra ]\n"
        "clave=valor de otra\n"
        "[Configuracion]\n"
        "Tarde=no se lee\n"
        "[Acentos]\n"
        "año=ñandú\n")));
    struct Case {
        const char* section;
        const char* key;
        QString expected;
    };
    // The expected values show these rules. Matching quotes of either kind are stripped, while
    // unmatched ones are kept. A semicolon inside a value is kept. Only the first '=' splits the
    // line. A line with no '=' reads as empty, not as the default. The first duplicate key wins. A
    // later section whose name differs only in case is ignored. A key before any header is not
    // found under the empty name.
    const Case cases[] = {
        {"CONFIGURACION", "HTMLDIR", QStringLiteral("C:\\html\\")},
        {"configuracion", "htmldir", QStringLiteral("C:\\html\\")},
        {"CONFIGURACION", "Espacios", QStringLiteral("con blancos")},
        {"CONFIGURACION", "Comillas", QStringLiteral("  entre comillas  ")},
        {"CONFIGURACION", "Simples", QStringLiteral("x")},
        {"CONFIGURACION", "Desparejas", QStringLiteral("\"x'")},
        {"CONFIGURACION", "PuntoComa", QStringLiteral("a;b ;c")},
        {"CONFIGURACION", "Igual", QStringLiteral("a=b")},
        {"CONFIGURACION", "Vacia", QString()},
        {"CONFIGURACION", "SinIgual", QString()},
        {"CONFIGURACION", "Tarde", QStringLiteral("def")},  // only the first section counts
        {"Otra", "CLAVE", QStringLiteral("valor de otra")},
        {"Acentos", "año", QStringLiteral("ñandú")},
        {"", "top", QStringLiteral("def")},
        {"CONFIGURACION", "falta", QStringLiteral("def")},
        {"FALTA", "HTMLDIR", QStringLiteral("def")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("def")),
                  c.expected);
    }
    // The "[ otra ]" header matches with its blanks trimmed, and a key with an empty value still
    // exists.
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("otra")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("CONFIGURACION"), QStringLiteral("vacia")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("CONFIGURACION"), QStringLiteral("falta")));
}

// Headers are found behind any blanks the trimming takes, ASCII or not, in
// either encoding; only the first section of a name counts, ended by the
// next header of any kind.
TEST_F(IniFileTest, HeadersAreFoundBehindAnyBlanks) {
    struct Case {
        const char* name;
        QByteArray text;
        QString expected;
    };
    const QString def = QStringLiteral("def");
    const Case cases[] = {
        {"tab and vertical tab", "\t\v[S]\nk=1\n", QStringLiteral("1")},
        {"no-break space, UTF-8", "\xC2\xA0[S]\nk=1\n", QStringLiteral("1")},
        {"no-break space, Windows-1252", "\xA0[S]\nk=\xe9\n", QStringLiteral("é")},
        {"ideographic space", "\xE3\x80\x80[S]\nk=1\n", QStringLiteral("1")},
        {"not a blank before the bracket", "x[S]\nk=1\n", def},
        {"byte-order mark, then a header", "\xEF\xBB\xBF[S]\nk=1\n", QStringLiteral("1")},
        {"key before any header", "k=0\n[S]\n", def},
        {"section ended by an unclosed header", "[S]\n[T\nk=1\n", def},
        {"first section only", "[S]\nj=1\n[s]\nk=2\n", def},
        {"first key only", "[S]\nK=1\nk=2\n", QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ini::TIniFile ini(write(c.text));
        EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), def), c.expected);
    }
    // "[]" and "[ ]" both name the empty section, and only the first counts, so k reads 1.
    const ini::TIniFile unnamed(write("[]\nk=1\n[ ]\nk=2\n"));
    EXPECT_EQ(unnamed.ReadString(QString(), QStringLiteral("k"), def), QStringLiteral("1"));
}

// A file near its bound of lines the program does not ask for is gone
// through without keeping them.
TEST_F(IniFileTest, ALargeFileIsReadForTheOneKeyAsked) {
    // The filler lines "=" have an empty key and an empty value. They push the wanted entry close
    // to the size bound.
    QByteArray text = "[OTRA]\n";
    while (text.size() < ini::kMaxFileBytes / 2) text += "=\n";
    text += "[CONFIGURACION]\n";
    while (text.size() < ini::kMaxFileBytes - 64) text += "=\n";
    text += "HTMLDIR=C:\\html\\\n";
    const ini::TIniFile ini(write(text));
    EXPECT_EQ(ini.ReadString(QStringLiteral("CONFIGURACION"), QStringLiteral("HTMLDIR"), QString()),
              QStringLiteral("C:\\html\\"));
    // The filler lines give OTRA a value with an empty name, so ValueExists with an empty key is
    // true there.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("otra"), QString()));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("configuracion"), QStringLiteral("falta")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("Configuracion")));
}

TEST_F(IniFileTest, WindowsEncodedFileIsReadAsWindows1252) {
    // These bytes are not valid UTF-8, so the file is read as Windows-1252.
    const ini::TIniFile ini(write(QByteArrayLiteral("[S]\nk=Montevid\xe9o \x80\n")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
              QStringLiteral("Montevidéo €"));
}

// A missing path, a folder and an empty file all read as the default or as false.
TEST_F(IniFileTest, MissingFileReadsAsDefault) {
    const ini::TIniFile missing(dir_.path() + QStringLiteral("/no-such.ini"));
    EXPECT_EQ(missing.ReadString(QStringLiteral("CONFIGURACION"), QStringLiteral("HTMLDIR"), QString()),
              QString());
    const ini::TIniFile directory(dir_.path());
    EXPECT_EQ(directory.ReadString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("d")),
              QStringLiteral("d"));
    const ini::TIniFile empty(write(QByteArray()));
    EXPECT_FALSE(empty.SectionExists(QStringLiteral("A")));
}

// Only a regular file of a sane size is read: a FIFO without a writer or a
// device in the file's place must not hang start-up or feed it forever.
TEST_F(IniFileTest, WhatIsNoRegularFileOrTooLargeReadsAsDefault) {
    const QString fifo = dir_.path() + QStringLiteral("/fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString def = QStringLiteral("d");
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(path.toStdString());
        const ini::TIniFile ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("CONFIGURACION"), QStringLiteral("HTMLDIR"), def), def);
    }

    // Up to the bound the file is read; one byte more and it is not.
    const QByteArray entry = QByteArrayLiteral("[CONFIGURACION]\nHTMLDIR=C:\\html\\\n");
    // Builds exactly size bytes: the entry, ';' filler, then a newline. For example, padded(100)
    // gives the 33-byte entry, 66 semicolons and 1 newline.
    const auto padded = [&](qint64 size) {
        QByteArray text = entry;
        text.append(QByteArray(size - entry.size() - 1, ';'));
        text.append('\n');
        return text;
    };
    // A file of exactly kMaxFileBytes is still read; one byte more and only the default comes
    // back.
    const ini::TIniFile atTheBound(write(padded(ini::kMaxFileBytes)));
    EXPECT_EQ(atTheBound.ReadString(QStringLiteral("CONFIGURACION"), QStringLiteral("HTMLDIR"), def),
              QStringLiteral("C:\\html\\"));
    const ini::TIniFile pastTheBound(write(padded(ini::kMaxFileBytes + 1)));
    EXPECT_EQ(pastTheBound.ReadString(QStringLiteral("CONFIGURACION"), QStringLiteral("HTMLDIR"), def), def);
}

}  // namespace
