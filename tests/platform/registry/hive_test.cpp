/*
 * Tests a registry hive kept as text. Parsing reads a fixed header line, then sections whose
 * bracketed line names a key path, each followed by values written as quoted text, str(n), dword
 * or hex(n) lists that may run over several lines. Serializing writes that model back out, and a
 * second parse and serialize must give the same bytes. Key and value names match without regard to
 * case and keep the spelling first seen. Damaged input, or input past the name, depth or size
 * bounds, makes parse throw ERegistryException naming the file and the line.
 */
#include "platform/registry/hive.h"

#include "platform/registry/registry_exception.h"

#include <gtest/gtest.h>

namespace {

using reg::Form;
using reg::Hive;

QByteArray header() { return QByteArrayLiteral("VEXALON REGISTRY Version 1\n"); }

TEST(Hive, ParsesEveryValueFormWithItsType) {
    // Traced by form: quoted text is type 1, str(2) is type 2, dword is 4, hex is 3, hex(b) is 11
    // and stays bytes. hex(2) 41,00,42,00,00,00 decodes as UTF-16LE to "AB" with its final NUL
    // dropped. In the hex list ending in a backslash, the indented 02 on the next line completes
    // the three bytes 01,ff,02.
    const Hive h = Hive::parse(header() + R"(
;; a comment
# Wine-style metadata lines are ignored
[Software\\Vexalon\\abc] 1700000000
"DBD"="FDC"
"Dir"=str(2):"%HOME%\\html\\"
"NO_VALIDO_VOL"=dword:00000001
"Neg"=dword:ffffffff
"Blob"=hex:01,ff,\
  02
"Wide"=hex(2):41,00,42,00,00,00
"Quad"=hex(b):01,02,03,04,05,06,07,08
"Esc"="a\"b\\c\n\x00e9"
"Lines"=hex(1):61,00,0a,00,00,00,62,00,00,00
@="default"
)",
                               QStringLiteral("/x/registry.reg"));
    // Looked up in other case; the path comes back in the file's spelling, with each doubled
    // backslash read as one separator.
    const reg::Key* k = h.findKey(QStringLiteral("software\\VEXALON\\ABC"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->path(), QStringLiteral("Software\\Vexalon\\abc"));

    struct Case {
        const char* name;
        std::uint32_t type;
        Form form;
        QString text;
        std::uint32_t dword;
        QByteArray bytes;
    };
    // The lowercase "dbd" and the capitalized "DIR" reach "DBD" and "Dir", so value names also
    // ignore case. An empty name reaches the @ default value. Lines decodes as a, newline, NUL, b:
    // only the final NUL is dropped.
    const Case cases[] = {
        {"dbd", 1, Form::Text, QStringLiteral("FDC"), 0, {}},
        {"DIR", 2, Form::Text, QStringLiteral("%HOME%\\html\\"), 0, {}},
        {"no_valido_vol", 4, Form::DWord, {}, 1, {}},
        {"Neg", 4, Form::DWord, {}, 0xffffffffu, {}},
        {"Blob", 3, Form::Bytes, {}, 0, QByteArray("\x01\xff\x02", 3)},
        {"Wide", 2, Form::Text, QStringLiteral("AB"), 0, {}},
        {"Quad", 11, Form::Bytes, {}, 0, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
        // Only \\ and \" are escapes; control characters come as hex(1).
        {"Esc", 1, Form::Text, QStringLiteral("a\"b\\c\\n\\x00e9"), 0, {}},
        {"Lines", 1, Form::Text, QStringLiteral("a\n\0b"), 0, {}},
        {"", 1, Form::Text, QStringLiteral("default"), 0, {}},
    };
    // Fields that the form does not use are checked too, so a text value must hold dword 0 and no
    // bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const reg::Value* v = Hive::findValue(*k, QString::fromUtf8(c.name));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, c.type);
        EXPECT_EQ(v->form, c.form);
        EXPECT_EQ(v->text, c.text);
        EXPECT_EQ(v->dword, c.dword);
        EXPECT_EQ(v->bytes, c.bytes);
    }
}

// Builds the hive in memory, so the writer has to find a spelling for each awkward case itself: a
// key name holding ']', quotes and backslashes at the ends of names and texts, NULs, a lone
// surrogate and text of types 2 and 7.
TEST(Hive, SerializedFormParsesBackToTheSameHive) {
    Hive h;
    reg::Key& k = h.ensureKey(QStringLiteral("Software\\Vexalon\\Ab]c"));
    // Fills the Value fields in order: name, type, form, text, dword, bytes, and a last field
    // these tests always leave empty.
    const auto textValue = [](const char* name, std::uint32_t type, const QString& t) {
        return reg::Value{QString::fromUtf8(name), type, Form::Text, t, 0, {}, {}};
    };
    k.setValue(textValue("Quote\"Back\\", 1, QStringLiteral("C:\\html\\ \"x\"\t\r\n\u0001 ñandú\\")));
    k.setValue(textValue("Tail\"", 1, QStringLiteral("ends in a quote\"")));
    k.setValue(textValue("Nul", 1, QString(QChar(u'\0')) + u'a' + QChar(u'\0')));
    // Whatever form the writer picks for this, reading it back must give the same type and data.
    k.setValue(textValue("Lone", 1, QString(QChar(0xD800)) + u'x'));  // UTF-8 cannot carry it
    k.setValue(textValue("Exp", 2, QStringLiteral("%WINDIR%\\")));
    k.setValue(textValue("ExpLines", 2, QStringLiteral("a\nb")));
    k.setValue({QStringLiteral("D"), 4, Form::DWord, {}, 0x80000000u, {}, {}});
    k.setValue({QStringLiteral("B"), 3, Form::Bytes, {}, 0, QByteArray("\0\x7f", 2), {}});
    k.setValue(textValue("Multi", 7, QStringLiteral("a")));
    k.setValue(textValue("", 1, QStringLiteral("def")));

    const QByteArray text = h.serialize();
    const Hive back = Hive::parse(text, QStringLiteral("mem"));
    // Byte-for-byte equality proves the output is stable: a second round changes nothing.
    EXPECT_EQ(back.serialize(), text);
    // ensureKey of a three-level path lists one key; the parents are not entries, yet keyExists
    // still finds them.
    ASSERT_EQ(back.keys().size(), 1u);  // its parents exist only as its parents
    EXPECT_TRUE(back.keyExists(QStringLiteral("software\\vexalon")));
    const reg::Key& bk = back.keys().back();
    EXPECT_EQ(bk.path(), k.path());
    ASSERT_EQ(bk.values().size(), k.values().size());
    for (std::size_t i = 0; i < k.values().size(); ++i) {
        SCOPED_TRACE(k.values()[i].name.toStdString());
        EXPECT_EQ(bk.values()[i].name, k.values()[i].name);
        // sameData compares type and data only, so the names are checked on the line before.
        EXPECT_TRUE(reg::sameData(bk.values()[i], k.values()[i]));
    }
}

// Every form a person can write reads back, once written, as the same type
// and data: a text of a type that is no string type keeps its control
// characters, and is never turned into bytes or a number.
TEST(Hive, ARewriteKeepsEveryValuesTypeAndData) {
    // Each line is the raw file text after the name and the equals sign.
    struct Case {
        const char* name;
        QByteArray line;  // after "name"=
        std::uint32_t type;
        Form form;
    };
    // Four bytes of type 4 become a DWord, but two bytes of type 4, four bytes of type 0 and an
    // odd-length hex(1) stay Bytes. hex(1):01,00 is valid UTF-16 for U+0001, so it becomes text
    // even without a closing NUL.
    const Case cases[] = {
        {"text of type 4 holding U+0001", "str(4):\"\x01\"", 4, Form::Text},
        {"text of type 4 holding a tab", "str(4):\"1\t\"", 4, Form::Text},
        {"text of type 0 holding U+0001", "str(0):\"\x01\"", 0, Form::Text},
        {"text of type 7 holding U+0001", "str(7):\"a\x01" "b\"", 7, Form::Text},
        {"text of type 3 holding a NUL, a CR and DEL", QByteArray("str(3):\"\0\r\x7f\"", 12), 3, Form::Text},
        {"text of type b with quotes and backslashes", "str(b):\"\x02\\\"C:\\temp\\\"", 11, Form::Text},
        {"empty text of type 4", "str(4):\"\"", 4, Form::Text},
        {"text of type 1 holding U+0001", "str(1):\"\x01\"", 1, Form::Text},
        {"text of type 2 holding a tab", "str(2):\"%A%\t\"", 2, Form::Text},
        {"text holding a CR", "\"a\rb\"", 1, Form::Text},
        {"four bytes of type 4", "hex(4):01,00,00,00", 4, Form::DWord},
        {"two bytes of type 4", "hex(4):01,00", 4, Form::Bytes},
        {"odd bytes of type 1", "hex(1):61,00,62", 1, Form::Bytes},
        {"text of type 1 as bytes without a NUL", "hex(1):01,00", 1, Form::Text},
        {"bytes of type 0", "hex(0):01,00,00,00", 0, Form::Bytes},
        {"number", "dword:00000001", 4, Form::DWord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One key A holding one value v per case.
        const QByteArray file = header() + "[A]\n\"v\"=" + c.line + "\n";
        const Hive first = Hive::parse(file, QStringLiteral("mem"));
        const reg::Value* v = first.findKey(QStringLiteral("A"))->findValue(QStringLiteral("v"));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, c.type);
        EXPECT_EQ(v->form, c.form);
        const QByteArray written = first.serialize();
        const Hive again = Hive::parse(written, QStringLiteral("mem"));
        const reg::Value* back = again.findKey(QStringLiteral("A"))->findValue(QStringLiteral("v"));
        ASSERT_NE(back, nullptr);
        // Prints the written text on failure, so the form the writer chose is visible.
        EXPECT_TRUE(reg::sameData(*v, *back)) << written.constData();
        EXPECT_EQ(again.serialize(), written);
    }
    // A string type's text that a line cannot carry plainly still goes as
    // its UTF-16 bytes.
    const Hive h = Hive::parse(header() + "[A]\n\"v\"=str(2):\"\x01\"\n", QStringLiteral("mem"));
    // U+0001 in type 2 text cannot go plainly, so it is written as its UTF-16LE code unit 01,00
    // followed by the terminating 00,00.
    EXPECT_TRUE(h.serialize().contains("\"v\"=hex(2):01,00,00,00\n")) << h.serialize().constData();
}

// What the file could not give back as it is, is not taken; bytes that a
// reader would give as a text or a number are kept in that shape.
TEST(Hive, AValueTheFileCannotGiveBackIsRefused) {
    // Each refused value would otherwise be written in a form that reads back differently.
    Hive h;
    reg::Key& k = h.ensureKey(QStringLiteral("A"));
    // A type 7 text holding a newline, a type 0 text holding a lone surrogate, and a DWord of type
    // 11.
    const reg::Value refused[] = {
        {QStringLiteral("lines"), 7, Form::Text, QStringLiteral("a\nb"), 0, {}, {}},
        {QStringLiteral("lone"), 0, Form::Text, QString(QChar(0xD800)), 0, {}, {}},
        {QStringLiteral("number"), 11, Form::DWord, {}, 1, {}, {}},
    };
    for (const reg::Value& v : refused) {
        SCOPED_TRACE(v.name.toStdString());
        EXPECT_THROW(k.setValue(v), reg::ERegistryException);
        EXPECT_EQ(k.findValue(v.name), nullptr);
    }
    // Four bytes of type 4 are kept as a DWord: 02 00 00 00 read little-endian gives 2.
    k.setValue({QStringLiteral("n"), 4, Form::Bytes, {}, 0, QByteArray("\x02\0\0\0", 4), {}});
    EXPECT_EQ(k.findValue(QStringLiteral("n"))->form, Form::DWord);
    EXPECT_EQ(k.findValue(QStringLiteral("n"))->dword, 2u);
    // The bytes 61 00 00 00 are 'a' and then a UTF-16 NUL terminator, so the value becomes the
    // text "a".
    k.setValue({QStringLiteral("s"), 1, Form::Bytes, {}, 0, QByteArray("a\0\0\0", 4), {}});
    EXPECT_EQ(k.findValue(QStringLiteral("s"))->text, QStringLiteral("a"));
}

// Comment lines keep their own line ends through any number of rewrites:
// the first rewrite writes "\n" for "\n" and "\r\n" alike, and keeps any CR
// more, and every later one gives the same bytes.
TEST(Hive, CommentLinesKeepTheirCarriageReturnsThroughRewrites) {
    // Read through the cases: one CR before the LF is taken as part of the line end and is
    // dropped. A comment that still ends in CR is written with CRLF, so that a reread drops
    // exactly that one CR again.
    struct Case {
        const char* name;
        QByteArray comment;  // the line as read, its end included
        QByteArray written;  // as the first rewrite writes it
    };
    // Only CRs make a blank line, written as a lone LF. In the last case a blank follows the inner
    // CR, so the line no longer ends in CR and gets a plain LF.
    const Case cases[] = {
        {"LF", ";c\n", ";c\n"},
        {"CRLF", ";c\r\n", ";c\n"},
        {"two CRs", ";c\r\r\n", ";c\r\r\n"},
        {"three CRs", ";c\r\r\r\n", ";c\r\r\r\n"},
        {"CR inside", ";a\rb\r\n", ";a\rb\n"},
        {"only CRs", "\r\r\n", "\n"},
        {"CR, blank, CR", ";c\r \r\n", ";c\r \n"},
    };
    // A comment is tried both after the last value and before a section, since these two places
    // may be kept by different parts of the parser.
    for (const bool atEnd : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (atEnd ? " after the last value" : " above a section"));
            const QByteArray file = atEnd ? header() + "[A]\n\"v\"=\"1\"\n" + c.comment
                                          : header() + c.comment + "[A]\n\"v\"=\"1\"\n";
            const QByteArray first = Hive::parse(file, QStringLiteral("mem")).serialize();
            // contains is used because the header and section lines surround the comment in the
            // output.
            EXPECT_TRUE(first.contains(c.written)) << first.toStdString();
            QByteArray text = first;
            // Three more rounds, each of which must reproduce the first rewrite exactly.
            for (int i = 0; i < 3; ++i) {
                text = Hive::parse(text, QStringLiteral("mem")).serialize();
                EXPECT_EQ(text, first);
            }
        }
    }
}

TEST(Hive, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    Hive h;
    h.ensureKey(QStringLiteral("Software\\Vexalon"));
    // Existing components are matched without regard to case and keep their first spelling; only
    // Abc is new.
    reg::Key& k = h.ensureKey(QStringLiteral("SOFTWARE\\vexalon\\Abc"));
    EXPECT_EQ(k.path(), QStringLiteral("Software\\Vexalon\\Abc"));
    k.setValue({QStringLiteral("Valor"), 1, Form::Text, QStringLiteral("1"), 0, {}, {}});
    // Same name in other case: the value is replaced in place with the new type and form, keeping
    // the name Valor and its position.
    k.setValue({QStringLiteral("VALOR"), 4, Form::DWord, {}, 2, {}, {}});
    ASSERT_EQ(k.values().size(), 1u);
    EXPECT_EQ(k.values()[0].name, QStringLiteral("Valor"));
    EXPECT_EQ(k.values()[0].form, Form::DWord);

    EXPECT_TRUE(h.keyExists(QStringLiteral("software")));
    EXPECT_TRUE(h.keyExists(QStringLiteral("software\\vexalon\\abc")));
    // Components must match whole: a prefix or a longer name is a different key.
    EXPECT_FALSE(h.keyExists(QStringLiteral("software\\vexalon\\ab")));
    EXPECT_FALSE(h.keyExists(QStringLiteral("software\\vexalon\\abcd")));
}

TEST(Hive, ParentOfAListedKeyExists) {
    // In the file text the header is [A\\Bb\\C], so the doubled backslashes are separators.
    const Hive h = Hive::parse(header() + "[A\\\\Bb\\\\C]\n\"v\"=\"1\"\n", QStringLiteral("mem"));
    EXPECT_TRUE(h.keyExists(QStringLiteral("a\\bB")));
    // existingPath gives the stored spelling of a path that exists, ignoring a trailing backslash;
    // the empty path is the root and gives an empty string, and an unknown path gives nullopt.
    EXPECT_EQ(h.existingPath(QStringLiteral("a\\BB")), QStringLiteral("A\\Bb"));
    EXPECT_EQ(h.existingPath(QStringLiteral("a\\BB\\c\\")), QStringLiteral("A\\Bb\\C"));
    EXPECT_EQ(h.existingPath(QString()), QString());  // the root
    EXPECT_EQ(h.existingPath(QStringLiteral("A\\C")), std::nullopt);
    // A parent that holds nothing of its own has no Key to return, although keyExists is true for
    // it.
    EXPECT_EQ(h.findKey(QStringLiteral("A\\Bb")), nullptr);  // holds nothing of its own
    EXPECT_FALSE(h.keyExists(QStringLiteral("A\\B")));
}

TEST(Hive, KeyNamesReadAsAPersonWritesThem) {
    // Every backslash in a header separates components, doubled or not.
    const char* headers[] = {
        R"([Software\Vexalon\importaguias])",
        R"([Software\\Vexalon\\importaguias])",
        R"([Software\Vexalon\\importaguias] 1700000000)",
        R"([\Software\Vexalon\importaguias\])",
        R"(  [SOFTWARE\vexalon\IMPORTAGUIAS]  )",
    };
    // Single or doubled backslashes, leading or trailing ones, surrounding spaces and a number
    // after the bracket must all name the same single key.
    for (const char* h : headers) {
        SCOPED_TRACE(h);
        const Hive hive = Hive::parse(header() + h + "\n\"DBD\"=\"ADO\"\n\"NO_VALIDO_VOL\"=dword:1\n",
                                      QStringLiteral("mem"));
        const reg::Key* k = hive.findKey(QStringLiteral("Software\\Vexalon\\importaguias"));
        ASSERT_NE(k, nullptr);
        ASSERT_NE(k->findValue(QStringLiteral("DBD")), nullptr);
        EXPECT_EQ(k->findValue(QStringLiteral("DBD"))->text, QStringLiteral("ADO"));
        ASSERT_NE(k->findValue(QStringLiteral("NO_VALIDO_VOL")), nullptr);
        EXPECT_EQ(k->findValue(QStringLiteral("NO_VALIDO_VOL"))->dword, 1u);
        EXPECT_EQ(hive.keys().size(), 1u);
    }
    // "\]" is a bracket inside a name; the header ends at the last "]".
    const Hive h = Hive::parse(header() + R"([A\\B\]c\])" + "\n", QStringLiteral("mem"));
    // In the file text [A\\B\]c\] the first \] is a literal bracket and the last ] closes the
    // header, so the trailing backslash only ends the path: the components are A and B]c.
    EXPECT_NE(h.findKey(QStringLiteral("A\\B]c")), nullptr);
}

TEST(Hive, TextsKeepTheBackslashesAPersonWrote) {
    struct Case {
        const char* line;
        const char* text;
    };
    const Case cases[] = {
        {R"("x"="C:\temp")", R"(C:\temp)"},
        {R"("x"="C:\\temp")", R"(C:\temp)"},
        {R"("x"="C:\html\")", R"(C:\html\)"},
        {R"("x"="C:\\html\\")", R"(C:\html\)"},
        {R"("x"="\\server\share\n\0\x41")", R"(\server\share\n\0\x41)"},
        {R"("x"="say "hi"")", R"(say "hi")"},
        {R"("x"="say \"hi\"")", R"(say "hi")"},
        {R"("x"=str(2):"%WINDIR%\temp\")", R"(%WINDIR%\temp\)"},
        {R"("x"="")", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Hive h = Hive::parse(header() + "[A]\n" + c.line + "\n", QStringLiteral("mem"));
        const reg::Value* v = h.findKey(QStringLiteral("A"))->findValue(QStringLiteral("x"));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->text, QString::fromUtf8(c.text));
        // Written back and read again, the text is the same.
        const Hive back = Hive::parse(h.serialize(), QStringLiteral("mem"));
        // The writer must escape these backslashes and quotes so that a reread recovers the same
        // text.
        EXPECT_EQ(back.findKey(QStringLiteral("A"))->findValue(QStringLiteral("x"))->text, v->text);
    }
}

// The two sections differ only in case and in backslash doubling, so they merge into one key.
TEST(Hive, SectionsNamingOneKeyAreOneKey) {
    // A hand-written section and one a program added beside it.
    const Hive h = Hive::parse(header() + R"(
[Software\Vexalon\importaguias]
"DBD"="ADO"
"NO_VALIDO_VOL"=dword:1

[Software\\Vexalon\\IMPORTAGUIAS]
"dbd"="ADO"
"DESA"=dword:0
)",
                               QStringLiteral("mem"));
    const reg::Key* k = h.findKey(QStringLiteral("software\\vexalon\\importaguias"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->path(), QStringLiteral("Software\\Vexalon\\importaguias"));
    // DBD, NO_VALIDO_VOL and DESA: the repeated "dbd" with equal data is kept once rather than
    // refused, and the key path keeps the first section's spelling.
    ASSERT_EQ(k->values().size(), 3u);
    EXPECT_EQ(k->values()[0].name, QStringLiteral("DBD"));
    EXPECT_EQ(k->values()[2].name, QStringLiteral("DESA"));
    const QByteArray out = h.serialize();
    // Both sections stay, each with what it held; the repeated value once.
    EXPECT_EQ(out.count("[Software\\\\Vexalon\\\\importaguias]"), 2) << out.constData();
    EXPECT_EQ(out.count("DBD"), 1) << out.constData();
}

TEST(Hive, RewriteKeepsCommentsAndTimesWhereTheyWere) {
    const QByteArray file = header() + R"(; my settings, by hand
# second note

[Software\Vexalon\importaguias] 1700000000
#time=1d9a8b7c6d5e4f3
"DBD"="ADO"
; volumes are not checked here
"NO_VALIDO_VOL"=dword:00000001

;; the old program's key
[Software\\Vexalon\\TALVEN]
"DBD"="FDC"
; end
)";
    // Not const: values are changed and a key is added below.
    Hive h = Hive::parse(file, QStringLiteral("mem"));
    // Written back unchanged but for the key name's spelling.
    EXPECT_EQ(h.serialize().toStdString(),
              QString::fromUtf8(file).replace(QStringLiteral(R"([Software\Vexalon\importaguias])"),
                                              QStringLiteral(R"([Software\\Vexalon\\importaguias])"))
                  .toStdString());

    // A name in other case changes the existing NO_VALIDO_VOL in place and keeps its spelling and
    // position.
    Hive::setValue(*h.findKey(QStringLiteral("Software\\Vexalon\\importaguias")),
                   {QStringLiteral("no_valido_vol"), 4, Form::DWord, {}, 0, {}, {}});
    // The new key is written after the last section but above the trailing "; end" comment, with a
    // blank line before it.
    Hive::setValue(h.ensureKey(QStringLiteral("Software\\Vexalon\\nuevo")),
                   {QStringLiteral("DBD"), 1, Form::Text, QStringLiteral("FDC"), 0, {}, {}});
    EXPECT_EQ(h.serialize().toStdString(), (header() + R"(; my settings, by hand
# second note

[Software\\Vexalon\\importaguias] 1700000000
#time=1d9a8b7c6d5e4f3
"DBD"="ADO"
; volumes are not checked here
"NO_VALIDO_VOL"=dword:00000000

;; the old program's key
[Software\\Vexalon\\TALVEN]
"DBD"="FDC"

[Software\\Vexalon\\nuevo]
"DBD"="FDC"
; end
)").toStdString());
}

// Ten thousand keys, plus one key holding ten thousand values, check that lookups stay correct and
// output order follows the input.
TEST(Hive, ManyKeysAreFoundAndKeepTheirOrder) {
    const int kKeys = 10000;  // some 650 KB, within the size bound
    QByteArray file = header();
    for (int i = 0; i < kKeys; ++i) {
        file += QStringLiteral("\n[Software\\\\Vexalon\\\\p%1]\n\"DBD\"=\"%1\"\n").arg(i).toUtf8();
    }
    file += "\n[Software\\\\Vexalon\\\\muchos]\n";
    // Each dword is written as eight zero-padded hex digits, the form the writer uses, so the
    // output can equal the input.
    for (int i = 0; i < kKeys; ++i) file += QStringLiteral("\"v%1\"=dword:%2\n").arg(i).arg(i, 8, 16, QChar(u'0')).toUtf8();
    const Hive h = Hive::parse(file, QStringLiteral("mem"));
    EXPECT_EQ(h.serialize(), file);
    ASSERT_EQ(h.keys().size(), static_cast<std::size_t>(kKeys + 1));
    // Samples every 997th index, looking paths and names up in other case.
    for (int i = 0; i < kKeys; i += 997) {
        const reg::Key* k = h.findKey(QStringLiteral("SOFTWARE\\VEXALON\\P%1").arg(i));
        ASSERT_NE(k, nullptr) << i;
        EXPECT_EQ(k->findValue(QStringLiteral("dbd"))->text, QString::number(i));
        EXPECT_EQ(h.findKey(QStringLiteral("Software\\Vexalon\\muchos"))->findValue(QStringLiteral("V%1").arg(i))->dword,
                  static_cast<std::uint32_t>(i));
    }
}

// An empty text, or one holding only blank lines and line ends, needs no header and gives an empty
// hive.
TEST(Hive, EmptyTextIsAnEmptyHive) {
    EXPECT_TRUE(Hive::parse(QByteArray(), QStringLiteral("mem")).keys().empty());
    EXPECT_TRUE(Hive::parse(QByteArrayLiteral(" \n\r\n"), QStringLiteral("mem")).keys().empty());
}

TEST(Hive, TextThatIsNotAHiveIsRefusedNamingFileAndLine) {
    struct Case {
        const char* name;
        QByteArray text;
        int line;
    };
    const Case cases[] = {
        {"no header", "[A]\n", 1},
        {"other header", "WINE REGISTRY Version 2\n", 1},
        {"value outside any key", header() + "\"a\"=\"b\"\n", 2},
        {"unterminated string", header() + "[A]\n\"a\"=\"b\n", 3},
        {"unterminated key", header() + "[A\n", 2},
        {"empty key", header() + "[\\\\]\n", 2},
        {"text after key", header() + "[A] x\n", 2},
        {"missing equals", header() + "[A]\n\"a\" \"b\"\n", 3},
        {"unknown type", header() + "[A]\n\"a\"=qword:1\n", 3},
        {"dword without digits", header() + "[A]\n\"a\"=dword:\n", 3},
        {"dword too long", header() + "[A]\n\"a\"=dword:123456789\n", 3},
        {"bad hex byte", header() + "[A]\n\"a\"=hex:0g\n", 3},
        {"text after value", header() + "[A]\n\"a\"=\"b\" c\n", 3},
        {"stray line", header() + "[A]\nhello\n", 3},
        {"invalid UTF-8 in a value", header() + "[A]\n\"a\"=\"b\"\n\"c\"=\"\xf1\"\n", 4},
        {"invalid UTF-8 in a comment", header() + "[A]\n; a\xff\n", 3},
        {"invalid UTF-8 after a hex list", header() + "[A]\n\"a\"=hex:01,\\\n 02\n;\xff\n", 5},
        {"control character in a key name", header() + "[A\x01]\n", 2},
        {"control character in a value name", header() + "[A]\n\"a\tb\"=\"c\"\n", 3},
        {"value named twice with other data", header() + "[A]\n\"a\"=\"1\"\n\"A\"=\"2\"\n", 4},
        {"value named twice across sections", header() + "[A]\n\"a\"=\"1\"\n[a]\n\"a\"=dword:1\n", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Hive::parse(c.text, QStringLiteral("/home/u/.config/vexalon/registry.reg"));
            ADD_FAILURE() << "parsed";
        } catch (const reg::ERegistryException& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("/home/u/.config/vexalon/registry.reg")))
                << e.what();
            // The line is reported in the Spanish message as "línea" followed by the number.
            EXPECT_TRUE(e.message().contains(QStringLiteral("línea %1").arg(c.line))) << e.what();
        }
    }
}

}  // namespace

namespace {

// The header line of a key `depth` names deep, each name `size` letters.
QByteArray deepHeader(qsizetype depth, qsizetype size = 2) {
    // Components cycle through letters by index: deepHeader(3) gives [aa\bb\cc] and a line end,
    // using single backslashes.
    QByteArray out = "[";
    for (qsizetype i = 0; i < depth; ++i) {
        if (i > 0) out += '\\';
        out += QByteArray(size, 'a' + static_cast<char>(i % 26));
    }
    return out + "]\n";
}

// A binary value of 1 + 15 * (lines - 1) bytes whose list goes on over
// `lines` lines.
QByteArray continuedValue(qsizetype lines) {
    // The list opens with byte 00; each middle line adds 15 bytes, and the last adds 15 with no
    // trailing comma, so three lines hold 1 + 15 + 15 = 31 bytes.
    QByteArray out = header() + "[A]\n\"Blob\"=hex:00,\\\n";
    const QByteArray line = "  01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\n";
    for (qsizetype i = 2; i < lines; ++i) out += line;
    return out + "  01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f\n";
}

// Checks the file path, the phrase "dañado (línea N:" and the specific reason.
void expectDamaged(const QByteArray& text, qsizetype line, const QString& said) {
    try {
        Hive::parse(text, QStringLiteral("/home/u/.config/vexalon/registry.reg"));
        ADD_FAILURE() << "parsed";
    } catch (const reg::ERegistryException& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("/home/u/.config/vexalon/registry.reg"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("dañado (línea %1:").arg(line))) << e.what();
        EXPECT_TRUE(e.message().contains(said)) << e.what();
    } catch (const std::exception& e) {
        // Any other exception, such as a failed allocation, counts as failure: the bounds must end
        // in the registry exception.
        ADD_FAILURE() << "other exception: " << e.what();
    }
}

}  // namespace

TEST(Hive, AValueNamedTwiceWithOtherDataNamesBothLines) {
    expectDamaged(header() + "[A]\n@=\"0\"\n\"a\"=\"1\"\n[B]\n[a]\n\"A\"=\"2\"\n", 7,
                  QStringLiteral("el valor \"A\" ya figura con otro dato en la línea 4"));
}

TEST(Hive, NamesAreBoundAsThePlatformBoundsThem) {
    const QByteArray longValueName = "\"" + QByteArray(reg::kMaxValueName + 1, 'v') + "\"=dword:1\n";
    const QByteArray longestValueName = "\"" + QByteArray(reg::kMaxValueName, 'v') + "\"=dword:1\n";
    struct Case {
        const char* name;
        QByteArray text;
        bool read;
        QString said;
    };
    // An escaped bracket counts as one character once unescaped, making the name one past the
    // bound. Empty components from extra backslashes do not count toward the depth.
    const Case cases[] = {
        {"key name at the bound", header() + deepHeader(3, reg::kMaxKeyName), true, {}},
        {"key name past the bound", header() + deepHeader(3, reg::kMaxKeyName + 1), false,
         QStringLiteral("pasa de 255 caracteres")},
        {"key name past the bound by escapes", header() + "[" + QByteArray(reg::kMaxKeyName, 'a') + "\\]]\n", false,
         QStringLiteral("pasa de 255 caracteres")},
        {"path at the bound", header() + deepHeader(reg::kMaxKeyDepth), true, {}},
        {"path at the bound, doubled backslashes and empty names",
         header() + "[\\\\" + deepHeader(reg::kMaxKeyDepth).mid(1).replace("\\", "\\\\\\"), true, {}},
        {"path past the bound", header() + deepHeader(reg::kMaxKeyDepth + 1), false,
         QStringLiteral("más de 512 niveles")},
        {"value name at the bound", header() + "[A]\n" + longestValueName, true, {}},
        {"value name past the bound", header() + "[A]\n" + longValueName, false,
         QStringLiteral("pasa de 16383 caracteres")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.read) {
            EXPECT_NO_THROW(Hive::parse(c.text, QStringLiteral("mem")));
        } else {
            // Every text ends in a line end, so the newline count is the number of the last line,
            // where the fault lies.
            expectDamaged(c.text, c.text.count('\n'), c.said);
        }
    }
}

// The size message gives the bound in MiB by shifting its byte count right by 20.
TEST(Hive, HostileFilesAreReadOrRefusedAsDamaged) {
    // Each of these once made start-up take seconds or gigabytes.
    const QString tooLarge = QStringLiteral("pasa de %1 MiB").arg(reg::kMaxFileBytes >> 20);
    {
        SCOPED_TRACE("binary value over 20,000 lines, near the size bound");
        // Each middle line is 49 bytes, so 20000 lines make roughly 980 KB, which must still
        // parse.
        const Hive h = Hive::parse(continuedValue(20000), QStringLiteral("mem"));
        const reg::Value* v = h.findKey(QStringLiteral("A"))->findValue(QStringLiteral("Blob"));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->bytes.size(), 1 + 15 * (20000 - 1));
        EXPECT_EQ(v->bytes.back(), '\x0f');
    }
    {
        SCOPED_TRACE("binary value over 200,000 lines (9.8 MB)");
        // Reported at the line holding the first byte past the bound: the newlines among the first
        // kMaxFileBytes bytes, plus one.
        const QByteArray text = continuedValue(200000);
        // Refused at the line where the file passes the bound.
        expectDamaged(text, text.first(reg::kMaxFileBytes).count('\n') + 1, tooLarge);
    }
    for (const qsizetype depth : {20000, 40000}) {
        SCOPED_TRACE(depth);
        expectDamaged(header() + "[A]\n\n" + deepHeader(depth), 4, QStringLiteral("más de 512 niveles"));
    }
    {
        SCOPED_TRACE("one byte past the size bound");
        QByteArray text = header() + "[A]\n";
        // The semicolons plus their line end fill the text to exactly kMaxFileBytes, which must
        // still parse.
        text += QByteArray(reg::kMaxFileBytes - text.size() - 1, ';') + "\n";
        EXPECT_NO_THROW(Hive::parse(text, QStringLiteral("mem")));
        text += "\n";
        expectDamaged(text, 4, tooLarge);
    }
}

// Forty keys and forty values push both lists past a handful. The names test case folding with Ä
// and ä, a letter outside the BMP, ñ and the titlecase digraph Ǆ against ǆ.
TEST(Hive, ManySiblingsAreFoundWithoutRegardToCase) {
    // Past a handful, children and values are found through an index,
    // which must fold case as the comparison does, letters beyond ASCII
    // and outside the BMP included.
    const QStringList names = {QStringLiteral("Ärger"), QStringLiteral("\U00010400x"), QStringLiteral("ñandú"),
                               QStringLiteral("DBD"), QStringLiteral("Ǆ")};
    const QStringList others = {QStringLiteral("äRGER"), QStringLiteral("\U00010428X"), QStringLiteral("ÑANDÚ"),
                                QStringLiteral("dbd"), QStringLiteral("ǆ")};
    QByteArray text = header();
    for (int i = 0; i < 40; ++i) text += QStringLiteral("[Raiz\\k%1]\n\"v%1\"=dword:%1\n").arg(i).toUtf8();
    for (const QString& n : names) text += (QStringLiteral("[Raiz\\") + n + QStringLiteral("]\n")).toUtf8();
    text += "[Raiz\\muchos]\n";
    for (int i = 0; i < 40; ++i) text += QStringLiteral("\"v%1\"=dword:%1\n").arg(i).toUtf8();
    for (const QString& n : names) text += QStringLiteral("\"%1\"=\"%1\"\n").arg(n).toUtf8();
    Hive h = Hive::parse(text, QStringLiteral("mem"));
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(h.existingPath(QStringLiteral("raiz\\") + others[i]), QStringLiteral("Raiz\\") + names[i]);
        const reg::Key* k = h.findKey(QStringLiteral("RAIZ\\MUCHOS"));
        ASSERT_NE(k, nullptr);
        const reg::Value* v = k->findValue(others[i]);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->text, names[i]);
    }
    // The dword digits are read as hex, so dword:39 gives 0x39.
    EXPECT_EQ(h.findKey(QStringLiteral("raiz\\K39"))->findValue(QStringLiteral("V39"))->dword, 0x39u);
    EXPECT_FALSE(h.keyExists(QStringLiteral("raiz\\k40")));
    // The same names set again are the same values, in their first case.
    reg::Key& k = h.ensureKey(QStringLiteral("raiz\\muchos"));
    const std::size_t count = k.values().size();
    // Setting each name in other case must replace the existing value, not add one.
    for (const QString& o : others) k.setValue({o, 1, Form::Text, QStringLiteral("otro"), 0, {}, {}});
    EXPECT_EQ(k.values().size(), count);
    EXPECT_EQ(k.findValue(QStringLiteral("ärger"))->name, QStringLiteral("Ärger"));
    // ensureKey returns the existing key in its stored spelling.
    EXPECT_EQ(h.ensureKey(QStringLiteral("RAIZ\\ÑANDÚ")).path(), QStringLiteral("Raiz\\ñandú"));
}
