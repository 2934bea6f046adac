// The whole program in a child process: a refused connection shows its one
// message and ends the program with exit code 1 before any window shows;
// a connection that opens shows the window, and its open dialog speaks the
// user's language.
#include "config/version.h"
#include "platform/process/process_info.h"
#include "tests/app/support/mundo.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

using prueba::Motor;

// Result of one child run: codigo stays -1 when the child did not finish within the time limit and
// becomes -2 when it did not exit normally, so neither can be mistaken for the exit codes 0 and 1
// that the tests expect.
struct Salida {
    int codigo = -1;
    QStringList lineas;
};

// Starts VEX_PROGRAMA_HIJO with the given arguments plus extra NAME=value environment entries,
// waits up to 60 seconds, and returns the exit code with the child's standard output split into
// lines.
Salida ejecuto(const QStringList& argumentos, const QStringList& variables = {}) {
    QProcess hijo;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child create and show its window without a display.
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Each entry is split at its first '=': "VEX_HIJO_ABRE=1" gives the name VEX_HIJO_ABRE and the
    // value 1, and any later '=' stays in the value.
    for (const QString& v : variables) entorno.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
    hijo.setProcessEnvironment(entorno);
    // Standard error goes to the test's own output, so only the child's standard-output lines are
    // compared.
    hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hijo.start(QStringLiteral(VEX_PROGRAMA_HIJO), argumentos);
    Salida s;
    // A child still running after the limit is killed and reaped, and the empty Salida with codigo
    // -1 is returned.
    if (!hijo.waitForFinished(60000)) {
        hijo.kill();
        hijo.waitForFinished();
        return s;
    }
    s.codigo = hijo.exitStatus() == QProcess::NormalExit ? hijo.exitCode() : -2;
    // SkipEmptyParts drops the empty piece after the final newline, so "VENTANA\n" gives exactly
    // one line.
    s.lineas = QString::fromUtf8(hijo.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return s;
}

class Programa : public ::testing::TestWithParam<Motor> {
protected:
    // Each test builds a fresh Mundo for the engine under test.
    void SetUp() override { mundo = std::make_unique<prueba::Mundo>(GetParam()); }
    // Stores the per-user setting under the child program's key.
    void guardoDBD(const QString& valor) {
        proc::setExeNameForTesting(QStringLiteral(VEX_PROGRAMA_HIJO));
        set_key_value_CURRENT_USER(QStringLiteral("DBD"), valor);
        // Restores the test's executable name, so that later per-user settings in this process go
        // back to the test's own key.
        proc::setExeNameForTesting(mundo->ruta(QStringLiteral("importaguias")));
    }
    // A data source RECHAZA that refuses: a database the server does not
    // have, a file in a directory that does not exist.
    void defineRechaza() {
        // PostgreSQL is refused by naming a database the server lacks; SQLite is refused by naming
        // a file whose directory does not exist.
        if (GetParam() == Motor::PostgreSQL) {
            mundo->odbc().addDsn(
                vextest::DsnList::User, QStringLiteral("RECHAZA"), QStringLiteral("PostgreSQL Unicode"),
                {{QStringLiteral("Servername"), QStringLiteral("127.0.0.1")},
                 {QStringLiteral("Port"), QString::number(vextest::serverPort(vextest::Engine::Postgres))},
                 {QStringLiteral("Database"), QStringLiteral("no_existe_esta_base")}});
        } else {
            mundo->odbc().addSqliteDsn(QStringLiteral("RECHAZA"), mundo->ruta(QStringLiteral("no/existe/base.db")));
        }
    }
    std::unique_ptr<prueba::Mundo> mundo;
};

TEST_P(Programa, ARefusedConnectionEndsWithCodeOneAndNoWindow) {
    defineRechaza();
    struct Caso {
        const char* nombre;
        QStringList argumentos;
        QString dbd;
    };
    const Caso casos[] = {
        {"a data source that refuses, through dbExpress", {QStringLiteral("/ALIAS=rechaza")}, QStringLiteral("SQL")},
        {"a data source that refuses, through FireDAC", {QStringLiteral("/ALIAS=rechaza")}, QStringLiteral("FDC")},
        {"a data source nobody defined", {QStringLiteral("/ALIAS=NINGUNO")}, QStringLiteral("FDC")},
        {"an empty data-source name", {QStringLiteral("/ALIAS")}, QStringLiteral("ADO")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The DBD setting is stored again before each run, so every case starts the child with its
        // own value.
        guardoDBD(c.dbd);
        const Salida s = ejecuto(c.argumentos);
        EXPECT_EQ(s.codigo, 1);
        // The dialog must be the only line: a "VENTANA" line would mean the window showed before
        // the program ended.
        EXPECT_EQ(s.lineas, QStringList{QStringLiteral("DIALOGO Error: Error al conectar con la base")});
    }
}

TEST_P(Programa, AConnectionThatOpensShowsTheWindow) {
    // With no /ALIAS argument the child uses the data source that the Mundo sets up. It must show
    // the window and leave the message loop with code 0.
    const Salida s = ejecuto({});
    EXPECT_EQ(s.codigo, 0);
    EXPECT_EQ(s.lineas, QStringList{QStringLiteral("VENTANA")});
}

// Qt options such as -style and -session take the next argument as their value. Even then, the
// /ALIAS argument must still reach the program, and when two are given the later one decides.
TEST_P(Programa, QtsOwnOptionsDoNotHideAnAliasArgument) {
    defineRechaza();
    const QStringList rechazo{QStringLiteral("DIALOGO Error: Error al conectar con la base")};
    const QStringList ventana{QStringLiteral("VENTANA")};
    struct Caso {
        const char* nombre;
        QStringList argumentos;
        QStringList salida;
    };
    const Caso casos[] = {
        {"after -platform and its value", {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                           QStringLiteral("/ALIAS=rechaza")}, rechazo},
        {"before -reverse", {QStringLiteral("/ALIAS=rechaza"), QStringLiteral("-reverse")}, rechazo},
        {"taken by Qt as the value of -style", {QStringLiteral("-style"), QStringLiteral("/ALIAS=rechaza")}, rechazo},
        {"taken by Qt as the value of -session", {QStringLiteral("-session"), QStringLiteral("/ALIAS=rechaza")},
         rechazo},
        {"the later one wins though Qt took it",
         {QStringLiteral("/ALIAS=rechaza"), QStringLiteral("-style"), QStringLiteral("/ALIAS=talven")}, ventana},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const Salida s = ejecuto(c.argumentos);
        // Cases that expect the window end with code 0, and all the others end with code 1.
        EXPECT_EQ(s.codigo, c.salida == ventana ? 0 : 1);
        EXPECT_EQ(s.lineas, c.salida);
    }
}

TEST_P(Programa, TheOpenDialogSpeaksTheLanguageOfTheProcessLocale) {
    // The tests run under C.UTF-8 and under es_UY.UTF-8.
    const bool espanol = qgetenv("LC_ALL").startsWith("es_");
    // VEX_HIJO_ABRE=1 makes the child click "..." after the window shows; the title of the dialog
    // that opens is the title printed after "ABRIR".
    const Salida s = ejecuto({}, {QStringLiteral("VEX_HIJO_ABRE=1")});
    EXPECT_EQ(s.codigo, 0);
    EXPECT_EQ(s.lineas, (QStringList{QStringLiteral("VENTANA"),
                                     espanol ? QStringLiteral("ABRIR Abrir") : QStringLiteral("ABRIR Open")}));
}

// Every test runs once against SQLite and once against PostgreSQL, and each run is named by
// nombreMotor.
INSTANTIATE_TEST_SUITE_P(Motores, Programa, ::testing::Values(Motor::SQLite, Motor::PostgreSQL),
                         [](const ::testing::TestParamInfo<Motor>& i) { return prueba::nombreMotor(i.param); });

}  // namespace
