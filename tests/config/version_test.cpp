/*
 * Tests the registry-backed settings helpers (programa, set_key_value_CURRENT_USER,
 * get_key_value_CURRENT_USER, doy_acceso_a_datos) and the INI lookup (ini_del_programa, get_ini).
 * Each test gets a fresh temporary XDG_CONFIG_HOME and a faked executable name through
 * proc::setExeNameForTesting, so the test decides which program key and which hive file the
 * helpers use. Tests seed values through reg::TRegistry or raw file bytes, call the helpers, then
 * check the results, the stored key spelling, the value types, and the hive's bytes or inode to
 * tell whether anything was rewritten. Fault cases check which calls throw ERegistryException and
 * which quietly fall back to empty text, zero or "FDC" while leaving the file as it was.
 */
#include "config/version.h"

#include "config/InifilesX.h"
#include "platform/process/process_info.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/settings_faults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>

namespace {

using reg::ERegistryException;

// A fresh per-user hive (XDG_CONFIG_HOME) and a chosen executable name.
class VersionTest : public ::testing::Test {
protected:
    // The environment must be set before any helper runs, because the tests expect the hive under
    // XDG_CONFIG_HOME. The default executable makes the program key "Abc" for tests that never
    // pick one.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        setenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()).constData(), 1);
        exe(QStringLiteral("/opt/vexalon/Abc.exe"));
    }
    // Clears the faked name and both variables so later tests in the same process start clean;
    // WINDIR is set only by the GetIniTest cases.
    void TearDown() override {
        proc::setExeNameForTesting(QString());
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("WINDIR");
    }
    static void exe(const QString& path) { proc::setExeNameForTesting(path); }
    // Tests compare this file's bytes and inode, so it must be the same file the registry layer
    // writes.
    QString hivePath() const { return dir_.path() + QStringLiteral("/vexalon/registry.reg"); }
    QByteArray hiveBytes() const {
        QFile f(hivePath());
        // A missing or unreadable file gives an empty array, so before/after comparisons also hold
        // when no hive exists.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    ino_t hiveInode() const {
        struct stat st{};
        // Gives 0 when stat fails. A changed inode means the file was replaced by a new one, which
        // can happen even when the bytes match.
        return ::stat(QFile::encodeName(hivePath()).constData(), &st) == 0 ? st.st_ino : 0;
    }
    // The key as stored, compared with its exact letter case.
    static QStringList storedKeys() {
        // Parses the file on disk rather than going through TRegistry, so the key paths come back
        // exactly as they were written.
        const reg::Hive hive = reg::HiveFile(reg::userHivePath()).read();
        QStringList out;
        for (const reg::Key& k : hive.keys()) out << k.path();
        return out;
    }
    // OpenKey with true creates the key if it is absent. An ASSERT failure inside this void helper
    // returns only from put, so the calling test carries on.
    static void put(const QString& key, const std::function<void(reg::TRegistry&)>& write) {
        reg::TRegistry r;
        ASSERT_TRUE(r.OpenKey(key, true));
        write(r);
    }

    QTemporaryDir dir_;
};

// The expected keys show these rules. The directory and a trailing ".exe" are stripped in any
// letter case. The special-cased name maps to a fixed key whatever its case and with or without
// ".exe". A longer name or an extra dot part keeps its own spelling. "/x/.exe" yields an empty
// key, which EmptyProgramKey relies on.
TEST_F(VersionTest, ProgramKeyComesFromTheExecutableName) {
    struct Case {
        const char* exe;
        const char* key;
    };
    const Case cases[] = {
        {"/x/Abc.exe", "Abc"},
        {"C:/x/abc.EXE", "abc"},
        {"/x/doskar.exe", "TALVEN"},
        {"/x/DOSKAR.EXE", "TALVEN"},
        {"/x/Doskar.exe", "TALVEN"},
        {"/x/dOsKaR", "TALVEN"},
        {"/x/doskar2.exe", "doskar2"},
        {"/x/doskar.old.exe", "doskar.old"},
        {"/usr/bin/importaguias", "importaguias"},
        {"/x/.exe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        exe(QString::fromUtf8(c.exe));
        EXPECT_EQ(programa(), QString::fromUtf8(c.key));
    }
}

// Values are written with one letter case and read with another, so value-name lookup must ignore
// case. The stored key shows that the special-cased name is written under its fixed spelling.
TEST_F(VersionTest, ValuesGoUnderTheProgramKeyAndReadBack) {
    struct Case {
        const char* exe;
        const char* key;
    };
    const Case cases[] = {
        {"/x/doskar.exe", "Software\\Vexalon\\TALVEN"},
        {"/x/DOSKAR.EXE", "Software\\Vexalon\\TALVEN"},
        {"/x/Doskar.exe", "Software\\Vexalon\\TALVEN"},
        {"/x/doskar2.exe", "Software\\Vexalon\\doskar2"},
        {"/x/Abc.exe", "Software\\Vexalon\\Abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        // Removing the hive means the last key in it is the one this case created.
        QFile::remove(hivePath());
        exe(QString::fromUtf8(c.exe));
        set_key_value_CURRENT_USER(QStringLiteral("texto"), QStringLiteral("C:\\html\\"));
        set_key_value_CURRENT_USER(QStringLiteral("NO_VALIDO_VOL"), -7);
        QString s;
        std::int32_t i = 0;
        get_key_value_CURRENT_USER(QStringLiteral("TEXTO"), s);
        get_key_value_CURRENT_USER(QStringLiteral("no_valido_vol"), i);
        EXPECT_EQ(s, QStringLiteral("C:\\html\\"));
        EXPECT_EQ(i, -7);
        EXPECT_EQ(storedKeys().last(), QString::fromUtf8(c.key));
        reg::TRegistry r;
        ASSERT_TRUE(r.OpenKey(QString::fromUtf8(c.key), false));
        // The text writer's value reads back as type 1 and the integer writer's as type 4.
        EXPECT_EQ(r.GetDataType(QStringLiteral("texto")), 1u);
        EXPECT_EQ(r.GetDataType(QStringLiteral("NO_VALIDO_VOL")), 4u);
    }
}

// On an empty hive the first call both returns and stores "FDC", and the stored value is text.
TEST_F(VersionTest, FirstStartStoresFdcOnceAndLaterFindsIt) {
    EXPECT_EQ(doy_acceso_a_datos(), QStringLiteral("FDC"));
    reg::TRegistry r;
    ASSERT_TRUE(r.OpenKey(QStringLiteral("Software\\Vexalon\\Abc"), false));
    EXPECT_EQ(r.ReadString(QStringLiteral("DBD")), QStringLiteral("FDC"));
    EXPECT_EQ(r.GetDataType(QStringLiteral("DBD")), 1u);

    // Both inode and bytes are checked: a rewrite that replaces the file with identical content
    // would still show up as a new inode.
    const ino_t inode = hiveInode();
    const QByteArray bytes = hiveBytes();
    EXPECT_EQ(doy_acceso_a_datos(), QStringLiteral("FDC"));
    EXPECT_EQ(hiveInode(), inode) << "the second call rewrote the hive";
    EXPECT_EQ(hiveBytes(), bytes);
}

TEST_F(VersionTest, StoredAccessKindIsReturnedAsIs) {
    struct Case {
        const char* stored;
        const char* returned;
    };
    // An empty stored value counts as missing, so "FDC" is returned and stored, as the getter
    // confirms. Any other text, including lower case and unknown words, is returned unchanged and
    // left as stored.
    const Case cases[] = {{"", "FDC"}, {"fdc", "fdc"}, {"ADO", "ADO"}, {"otra cosa", "otra cosa"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        put(QStringLiteral("Software\\Vexalon\\Abc"),
            [&](reg::TRegistry& r) { r.WriteString(QStringLiteral("DBD"), QString::fromUtf8(c.stored)); });
        EXPECT_EQ(doy_acceso_a_datos(), QString::fromUtf8(c.returned));
        QString now;
        get_key_value_CURRENT_USER(QStringLiteral("DBD"), now);
        EXPECT_EQ(now, QString::fromUtf8(c.returned));
    }
}

// An integer under "DBD" makes the call throw, with the quoted value name in the message, and the
// hive must stay byte-identical.
TEST_F(VersionTest, AccessKindStoredAsDwordRaisesAndStoresNothing) {
    put(QStringLiteral("Software\\Vexalon\\Abc"), [](reg::TRegistry& r) { r.WriteInteger(QStringLiteral("DBD"), 1); });
    const QByteArray bytes = hiveBytes();
    try {
        doy_acceso_a_datos();
        ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"DBD\""))) << e.what();
    }
    EXPECT_EQ(hiveBytes(), bytes);
}

// Starting v at 99 proves the reader overwrites it. Text, expandable text and an absent value all
// give 0, and only the integer value gives its number.
TEST_F(VersionTest, IntegerReaderGivesZeroForEverythingButADword) {
    put(QStringLiteral("Software\\Vexalon\\Abc"), [](reg::TRegistry& r) {
        r.WriteString(QStringLiteral("comoTexto"), QStringLiteral("1"));
        r.WriteExpandString(QStringLiteral("expandido"), QStringLiteral("1"));
        r.WriteInteger(QStringLiteral("bien"), 5);
    });
    struct Case {
        const char* name;
        std::int32_t expected;
    };
    const Case cases[] = {{"comoTexto", 0}, {"expandido", 0}, {"ausente", 0}, {"bien", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t v = 99;
        get_key_value_CURRENT_USER(QString::fromUtf8(c.name), v);
        EXPECT_EQ(v, c.expected);
    }
    // The text reader accepts an expandable-text value and returns its text.
    QString s = QStringLiteral("x");
    get_key_value_CURRENT_USER(QStringLiteral("expandido"), s);
    EXPECT_EQ(s, QStringLiteral("1"));
}

// Writing another program's key ensures a hive file exists. Readers must still reset their outputs
// to 0 and empty, and must not create the program's own key.
TEST_F(VersionTest, ReadersLeaveAnAbsentKeyAbsent) {
    put(QStringLiteral("Software\\Vexalon\\Otro"), [](reg::TRegistry& r) { r.WriteInteger(QStringLiteral("DESA"), 1); });
    std::int32_t i = 99;
    QString s = QStringLiteral("x");
    get_key_value_CURRENT_USER(QStringLiteral("DESA"), i);
    get_key_value_CURRENT_USER(QStringLiteral("DBD"), s);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(s, QString());
    EXPECT_FALSE(reg::TRegistry().KeyExists(QStringLiteral("Software\\Vexalon\\Abc")));
}

// With no hive file at all, readers give 0 and empty and create no file.
TEST_F(VersionTest, WithoutAHiveFileReadersCreateNone) {
    std::int32_t i = 99;
    QString s = QStringLiteral("x");
    get_key_value_CURRENT_USER(QStringLiteral("DESA"), i);
    get_key_value_CURRENT_USER(QStringLiteral("DBD"), s);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(s, QString());
    EXPECT_FALSE(QFile::exists(hivePath()));
}

// With an empty program key, writers change nothing. The integer reader falls back to the base
// key, yet the text reader returns empty even though the base key holds DBD=ADO.
TEST_F(VersionTest, EmptyProgramKey) {
    exe(QStringLiteral("/x/.exe"));
    put(QStringLiteral("Software\\Vexalon"), [](reg::TRegistry& r) {
        r.WriteInteger(QStringLiteral("DESA"), 1);
        r.WriteString(QStringLiteral("DBD"), QStringLiteral("ADO"));
    });
    const QByteArray bytes = hiveBytes();
    set_key_value_CURRENT_USER(QStringLiteral("nuevo"), QStringLiteral("x"));
    set_key_value_CURRENT_USER(QStringLiteral("nuevo2"), 3);
    EXPECT_EQ(hiveBytes(), bytes) << "a writer wrote with an empty program key";

    std::int32_t i = 0;
    get_key_value_CURRENT_USER(QStringLiteral("DESA"), i);
    EXPECT_EQ(i, 1);  // read from Software\Vexalon itself
    QString s = QStringLiteral("x");
    get_key_value_CURRENT_USER(QStringLiteral("DBD"), s);
    EXPECT_EQ(s, QString());

    // doy_acceso_a_datos reads nothing and stores nothing, but still answers.
    EXPECT_EQ(doy_acceso_a_datos(), QStringLiteral("FDC"));
    EXPECT_EQ(hiveBytes(), bytes);
}

TEST_F(VersionTest, SettingsThatCannotBeStoredAreSkippedSilently) {
    // A plain file where the settings folder belongs: no key can be made
    // (and, unlike a read-only folder, this holds for root as well).
    {
        QFile f(dir_.path() + QStringLiteral("/vexalon"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Runs both a plain name and the special-cased name, so the fixed-key path also meets the
    // failure.
    for (const char* exeName : {"/x/Abc.exe", "/x/doskar.exe"}) {
        SCOPED_TRACE(exeName);
        exe(QString::fromUtf8(exeName));
        EXPECT_NO_THROW(set_key_value_CURRENT_USER(QStringLiteral("texto"), QStringLiteral("x")));
        EXPECT_NO_THROW(set_key_value_CURRENT_USER(QStringLiteral("NO_VALIDO_VOL"), 1));
        QString dbd;
        // The default is still answered when it cannot be stored.
        EXPECT_NO_THROW(dbd = doy_acceso_a_datos());
        EXPECT_EQ(dbd, QStringLiteral("FDC"));
        std::int32_t i = 99;
        get_key_value_CURRENT_USER(QStringLiteral("NO_VALIDO_VOL"), i);
        EXPECT_EQ(i, 0);
        QString s = QStringLiteral("x");
        get_key_value_CURRENT_USER(QStringLiteral("texto"), s);
        EXPECT_EQ(s, QString());
    }
}

// A hive whose text does not parse makes doy_acceso_a_datos throw, naming the file path, and the
// writer throws too. The integer reader gives 0 without throwing, and the file is kept
// byte-for-byte.
TEST_F(VersionTest, CorruptHiveIsReportedAndKept) {
    QDir().mkpath(dir_.path() + QStringLiteral("/vexalon"));
    const QByteArray corrupt = QByteArrayLiteral("esto no es un registro\n");
    {
        QFile f(hivePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(corrupt);
    }
    try {
        doy_acceso_a_datos();
        ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
        EXPECT_TRUE(e.message().contains(hivePath())) << e.what();
    }
    EXPECT_THROW(set_key_value_CURRENT_USER(QStringLiteral("NO_VALIDO_VOL"), 1), ERegistryException);
    std::int32_t i = 99;
    get_key_value_CURRENT_USER(QStringLiteral("NO_VALIDO_VOL"), i);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(hiveBytes(), corrupt);
}

// Single backslashes in the key header and in a string value are accepted when the file is read.
TEST_F(VersionTest, HandWrittenSettingsAreReadAndKept) {
    // As a person writes it: single backslashes, a Windows path, comments.
    QDir().mkpath(dir_.path() + QStringLiteral("/vexalon"));
    {
        QFile f(hivePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("VEXALON REGISTRY Version 1\n"
                "; acceso por ADO, sin validar volumen\n"
                "[Software\\Vexalon\\Abc]\n"
                "\"DBD\"=\"ADO\"\n"
                "\"NO_VALIDO_VOL\"=dword:00000001\n"
                "\"Dir\"=\"C:\\temp\"\n");
    }
    EXPECT_EQ(doy_acceso_a_datos(), QStringLiteral("ADO"));
    std::int32_t i = 0;
    get_key_value_CURRENT_USER(QStringLiteral("NO_VALIDO_VOL"), i);
    EXPECT_EQ(i, 1);
    QString dir;
    get_key_value_CURRENT_USER(QStringLiteral("Dir"), dir);
    EXPECT_EQ(dir, QStringLiteral("C:\\temp"));

    // Writing re-serializes the whole file. The comment and the value order are kept, backslashes
    // come out doubled, and the integer is updated in place as eight hex digits.
    set_key_value_CURRENT_USER(QStringLiteral("NO_VALIDO_VOL"), 0);
    EXPECT_EQ(hiveBytes(), QByteArrayLiteral("VEXALON REGISTRY Version 1\n"
                                             "; acceso por ADO, sin validar volumen\n"
                                             "[Software\\\\Vexalon\\\\Abc]\n"
                                             "\"DBD\"=\"ADO\"\n"
                                             "\"NO_VALIDO_VOL\"=dword:00000000\n"
                                             "\"Dir\"=\"C:\\\\temp\"\n"));
}

// A hand-written text of type 4 (here U+0001, or a tab) is no number, so
// the integer reader gives 0; the first start's write of "DBD" rewrites the
// file, and the setting must still read 0, not flip to the number 1.
TEST_F(VersionTest, ATypedTextKeepsItsMeaningThroughTheFirstStartsRewrite) {
    QDir().mkpath(dir_.path() + QStringLiteral("/vexalon"));
    const QByteArray values = "\"NO_VALIDO_VOL\"=str(4):\"\x01\"\n"
                              "\"DESA\"=str(4):\"\t\"\n"
                              "\"Otro\"=str(7):\"a\x01\"\n";
    {
        QFile f(hivePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("VEXALON REGISTRY Version 1\n[Software\\Vexalon\\Abc]\n" + values);
    }
    const auto expectUnchanged = [&] {
        for (const char* name : {"NO_VALIDO_VOL", "DESA"}) {
            SCOPED_TRACE(name);
            std::int32_t v = 99;
            get_key_value_CURRENT_USER(QString::fromUtf8(name), v);
            EXPECT_EQ(v, 0);
        }
    };
    expectUnchanged();
    // Reading the typed values alone must not rewrite the file; only the store of the missing
    // "DBD" does.
    EXPECT_EQ(doy_acceso_a_datos(), QStringLiteral("FDC"));  // written: the file is rewritten
    // The typed lines come back unchanged, and "DBD" is appended at the end of the key.
    EXPECT_EQ(hiveBytes(), "VEXALON REGISTRY Version 1\n[Software\\\\Vexalon\\\\Abc]\n" + values +
                               "\"DBD\"=\"FDC\"\n");
    expectUnchanged();
    reg::TRegistry r;
    ASSERT_TRUE(r.OpenKey(QStringLiteral("Software\\Vexalon\\Abc"), false));
    // A type other than those the writers use also survives the rewrite.
    EXPECT_EQ(r.GetDataType(QStringLiteral("Otro")), 7u);
}

// Each fault kind is tried with and without the program key already present. A fault that cannot
// be set up here is skipped, and at least two must actually apply.
TEST_F(VersionTest, UnwritableFolderIsSkippedSilentlyWhetherOrNotTheKeyExists) {
    int shown = 0;
    for (const bool keyExists : {false, true}) {
        for (const auto how : {vextest::Unwritable::LockIsAFolder, vextest::Unwritable::ImmutableFolder,
                               vextest::Unwritable::ReadOnlyFolder}) {
            SCOPED_TRACE(std::string(vextest::nameOf(how)) + (keyExists ? ", key exists" : ", no key"));
            QFile::remove(hivePath());
            // A value under another key ensures a hive file exists in every round.
            put(QStringLiteral("Software\\Vexalon\\Otro"), [](reg::TRegistry& r) { r.WriteInteger(QStringLiteral("DESA"), 1); });
            if (keyExists) {
                put(QStringLiteral("Software\\Vexalon\\Abc"),
                    [](reg::TRegistry& r) { r.WriteInteger(QStringLiteral("NO_VALIDO_VOL"), 1); });
            }
            const QByteArray before = hiveBytes();
            const vextest::UnwritableFolder fault(hivePath(), how);
            // Counts only the rounds where the fault took effect, for the final check.
            if (!fault.applied()) continue;
            ++shown;
            // Start-up: no "DBD" yet, so the default is stored, or would be.
            QString dbd;
            EXPECT_NO_THROW(dbd = doy_acceso_a_datos());
            EXPECT_EQ(dbd, QStringLiteral("FDC"));
            EXPECT_NO_THROW(set_key_value_CURRENT_USER(QStringLiteral("NO_VALIDO_VOL"), 0));
            EXPECT_NO_THROW(set_key_value_CURRENT_USER(QStringLiteral("texto"), QStringLiteral("x")));
            std::int32_t i = 99;
            get_key_value_CURRENT_USER(QStringLiteral("NO_VALIDO_VOL"), i);
            // An existing value stays readable through the fault, and a missing one reads as 0.
            EXPECT_EQ(i, keyExists ? 1 : 0);
            // No writer, including the default store, may change the file.
            EXPECT_EQ(hiveBytes(), before);
        }
    }
    EXPECT_GE(shown, 2);
}

// Each unreadable form must give empty text and 0, the default access kind, and a writer that does
// not throw.
TEST_F(VersionTest, UnreadableSettingsGiveEmptyTextAndZero) {
    for (const auto how : {vextest::Unreadable::FolderInItsPlace, vextest::Unreadable::Fifo,
                           vextest::Unreadable::NoPermission}) {
        SCOPED_TRACE(vextest::nameOf(how));
        put(QStringLiteral("Software\\Vexalon\\Abc"), [](reg::TRegistry& r) {
            r.WriteString(QStringLiteral("DBD"), QStringLiteral("ADO"));
            r.WriteInteger(QStringLiteral("NO_VALIDO_VOL"), 1);
        });
        // Skips a form that cannot be made unreadable here.
        if (!vextest::makeUnreadable(hivePath(), how)) continue;  // root passes permission bits
        struct stat before{};
        // lstat is used so a FIFO or folder at the path is described itself. Comparing inode and
        // mode afterwards shows the path was neither replaced nor changed.
        ASSERT_EQ(::lstat(QFile::encodeName(hivePath()).constData(), &before), 0);
        QString s = QStringLiteral("x");
        EXPECT_NO_THROW(get_key_value_CURRENT_USER(QStringLiteral("DBD"), s));
        EXPECT_EQ(s, QString());
        std::int32_t i = 99;
        get_key_value_CURRENT_USER(QStringLiteral("NO_VALIDO_VOL"), i);
        EXPECT_EQ(i, 0);
        QString dbd;
        EXPECT_NO_THROW(dbd = doy_acceso_a_datos());
        EXPECT_EQ(dbd, QStringLiteral("FDC"));
        EXPECT_NO_THROW(set_key_value_CURRENT_USER(QStringLiteral("NO_VALIDO_VOL"), 0));
        struct stat after{};
        ASSERT_EQ(::lstat(QFile::encodeName(hivePath()).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the unreadable file was replaced";
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Removes both the folder form and the file or FIFO form, so the next round's put starts
        // from nothing.
        QDir(hivePath()).removeRecursively();
        QFile::remove(hivePath());
    }
}

// get_ini and the program's default INI file.
class GetIniTest : public VersionTest {
protected:
    // Truncate drops any earlier content, so a shorter text leaves no tail behind.
    void writeIni(const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
};

// The expected paths show the rule: WINDIR, one slash, then the executable's base name with its
// last extension replaced by ".ini", or with ".ini" added when it has no extension. A trailing
// slash is not doubled, and an unset or empty WINDIR gives a file at "/".
TEST_F(GetIniTest, DefaultFileIsNamedAfterTheProgramInWindir) {
    struct Case {
        const char* windir;  // nullptr: unset
        const char* exe;
        const char* file;
    };
    const Case cases[] = {
        {"/win", "/opt/x/Abc.exe", "/win/Abc.ini"},
        {"/win/", "/opt/x/Abc.exe", "/win/Abc.ini"},
        {"/win", "/opt/x/doskar.exe", "/win/doskar.ini"},  // the DOSKAR rule is for the registry only
        {"/win", "/usr/bin/importaguias", "/win/importaguias.ini"},
        {"/win", "/x/a.b.exe", "/win/a.b.ini"},
        {nullptr, "/opt/x/Abc.exe", "/Abc.ini"},
        {"", "/opt/x/Abc.exe", "/Abc.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        if (c.windir == nullptr) {
            unsetenv("WINDIR");
        } else {
            setenv("WINDIR", c.windir, 1);
        }
        exe(QString::fromUtf8(c.exe));
        EXPECT_EQ(ini_del_programa(), QString::fromUtf8(c.file));
    }
}

// Pointing WINDIR at the temp dir makes the default file dir/Abc.ini.
TEST_F(GetIniTest, ReadsTheEntryOfTheDefaultOrAGivenFile) {
    setenv("WINDIR", QFile::encodeName(dir_.path()).constData(), 1);
    writeIni(dir_.path() + QStringLiteral("/Abc.ini"),
             QByteArrayLiteral("[CONFIGURACION]\r\nHTMLDIR = C:\\html\\ \r\n"));
    writeIni(dir_.path() + QStringLiteral("/otro.cfg"), QByteArrayLiteral("[g]\nk=v\n"));
    // The CRLF line ends and the blanks around the value are dropped, and section and key names
    // match in any case.
    EXPECT_EQ(get_ini(QString(), QStringLiteral("CONFIGURACION"), QStringLiteral("HTMLDIR")),
              QStringLiteral("C:\\html\\"));
    EXPECT_EQ(get_ini(QString(), QStringLiteral("configuracion"), QStringLiteral("htmldir")),
              QStringLiteral("C:\\html\\"));
    EXPECT_EQ(get_ini(QString(), QStringLiteral("CONFIGURACION"), QStringLiteral("OTRA")), QString());
    EXPECT_EQ(get_ini(QString(), QStringLiteral("OTRO"), QStringLiteral("HTMLDIR")), QString());
    // A given path replaces the default file.
    EXPECT_EQ(get_ini(dir_.path() + QStringLiteral("/otro.cfg"), QStringLiteral("G"), QStringLiteral("K")),
              QStringLiteral("v"));
    // A program with no INI file of its own reads as empty.
    exe(QStringLiteral("/x/sinini.exe"));
    EXPECT_EQ(get_ini(QString(), QStringLiteral("CONFIGURACION"), QStringLiteral("HTMLDIR")), QString());
}

}  // namespace
