// What a connection does while another session holds a lock, and once its
// session is gone, on SQLite, PostgreSQL and MariaDB: no statement waits for
// a lock past the bound (shortened here), the failure says so in Spanish and
// leaves nothing half done; a lost session says to restart the program, on
// every later statement too; a server that never answers is given up on.
#include "platform/odbc/odbc.h"
#include "tests/support/odbc_test_env.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <stdexcept>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vextest {
namespace {

using namespace std::chrono_literals;

QString q(const char* s) { return QString::fromUtf8(s); }

QString scalar(odbc::Connection& c, const QString& sql) {
    odbc::Statement s(c);
    s.execDirect(sql);
    EXPECT_TRUE(s.fetch()) << sql.toStdString();
    return s.hasRow() ? s.text(0) : QString();
}

void exec(odbc::Connection& c, const QString& sql) { odbc::Statement(c).execDirect(sql); }

// Shortens the bound for the connections a test opens, and puts it back.
class ShortBound {
public:
    explicit ShortBound(std::chrono::milliseconds bound) { odbc::setWaitBoundForTesting(bound); }
    ~ShortBound() { odbc::setWaitBoundForTesting(0ms); }
    ShortBound(const ShortBound&) = delete;
    ShortBound& operator=(const ShortBound&) = delete;
};

constexpr auto kShort = 1500ms;

// Runs sql on `waiter`, which must fail within a generous multiple of the
// bound for the lock another session holds; returns the error.
odbc::Error timesOut(odbc::Connection& waiter, const QString& sql) {
    QElapsedTimer clock;
    clock.start();
    try {
        exec(waiter, sql);
    } catch (const odbc::Error& e) {
        const auto waited = std::chrono::milliseconds(clock.elapsed());
        EXPECT_GE(waited, kShort - 100ms) << "it waited for the lock first: " << e.what();
        EXPECT_LT(waited, 20 * kShort) << e.what();
        return e;
    }
    ADD_FAILURE() << "did not wait for the lock: " << sql.toStdString();
    return odbc::Error(QString(), QString(), 0, QString());
}

void expectLockTimeout(const odbc::Error& e) {
    EXPECT_EQ(e.kind(), odbc::Error::Kind::LockTimeout) << e.what();
    EXPECT_TRUE(e.message().startsWith(q("Otro programa tiene bloqueados estos datos en la base (se esperó 2 "
                                         "segundos). Vuelva a intentarlo cuando el otro programa termine. ")))
        << e.what();
}

TEST(LockWait, TheBoundIsThirtySecondsUnlessATestShortensIt) {
    EXPECT_EQ(odbc::kWaitBound, 30s);
    EXPECT_EQ(odbc::waitBound(), 30s);
    {
        const ShortBound shorter(kShort);
        EXPECT_EQ(odbc::waitBound(), kShort);
    }
    EXPECT_EQ(odbc::waitBound(), 30s);
}

// Two sessions on one database: the holder, which made table t hold the
// one row (1, 0), and the waiter, opened after it.
struct TwoSessions {
    TwoSessions(const QString& connectionString, const char* createTable) {
        holder.open(connectionString);
        exec(holder, q(createTable));
        exec(holder, q("delete from t"));
        exec(holder, q("insert into t values (1, 0)"));
        waiter.open(connectionString);
    }
    odbc::Connection holder;
    odbc::Connection waiter;
};

// SQLite: a second connection holding a write transaction. A data source
// asking for a longer busy timeout does not get it.
TEST(LockWait, SqliteWaitsForAWriterAtMostTheBound) {
    OdbcTestEnv env;
    const QString file = env.filePath(q("espera.db"));
    env.addSqliteDsn(q("SQ_PLAIN"), file);
    env.addDsn(DsnList::User, q("SQ_LONG"), q("SQLite3"),
               DsnKeys{{q("Database"), file}, {q("Timeout"), q("600000")}}, q("SQLite3"));
    const ShortBound shorter(kShort);
    for (const char* dsn : {"SQ_PLAIN", "SQ_LONG"}) {
        SCOPED_TRACE(dsn);
        TwoSessions sessions(q("DSN=%1").arg(q(dsn)),
                             "create table if not exists t (id integer primary key, v integer)");
        odbc::Connection& holder = sessions.holder;
        odbc::Connection& waiter = sessions.waiter;
        exec(holder, q("begin immediate"));
        exec(holder, q("update t set v = 1"));
        expectLockTimeout(timesOut(waiter, q("insert into t values (2, 0)")));
        exec(holder, q("commit"));
        // Nothing of the failed statement stays; the same connection goes on.
        EXPECT_EQ(scalar(waiter, q("select count(*) from t")), q("1"));
        exec(waiter, q("insert into t values (2, 0)"));
        EXPECT_EQ(scalar(holder, q("select count(*) from t")), q("2"));
    }
}

struct LockCase {
    const char* name;
    const char* lock;   // taken by the holder in an open transaction
    const char* waits;  // run by the waiter, which must give up at the bound
};

// For each case: the holder takes its lock, the waiter's statement fails at
// the bound with the engine's own code (checked by engineCode), nothing of
// it stays in table t (one row), and once the holder rolls back the same
// statement goes through on the same connection; tidy() then undoes it.
void expectEachLockEndsTheWaitAtTheBound(odbc::Connection& holder, odbc::Connection& waiter,
                                         std::initializer_list<LockCase> cases,
                                         const std::function<void(const odbc::Error&)>& engineCode,
                                         const std::function<void()>& tidy) {
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        holder.setAutoCommit(false);
        exec(holder, q(c.lock));
        const odbc::Error e = timesOut(waiter, q(c.waits));
        expectLockTimeout(e);
        engineCode(e);
        holder.rollback();
        holder.setAutoCommit(true);
        EXPECT_EQ(scalar(waiter, q("select count(*) from t")), q("1"));
        exec(waiter, q(c.waits));
        tidy();
    }
}

// PostgreSQL: a table lock and a row lock held by another session's open
// transaction.
TEST(LockWait, PostgresWaitsForALockAtMostTheBound) {
    ScratchDatabase db(Engine::Postgres);
    OdbcTestEnv env;
    const ShortBound shorter(kShort);
    TwoSessions sessions(db.connectionString(), "create table t (id integer primary key, v integer)");
    EXPECT_EQ(scalar(sessions.waiter, q("show lock_timeout")), q("1500ms"));

    odbc::Connection& waiter = sessions.waiter;
    expectEachLockEndsTheWaitAtTheBound(
        sessions.holder, waiter,
        {
            {"table lock", "lock table t in access exclusive mode", "insert into t values (2, 0)"},
            {"row lock", "update t set v = 1 where id = 1", "update t set v = 2 where id = 1"},
        },
        [](const odbc::Error& e) { EXPECT_EQ(e.sqlState(), q("55P03")) << e.what(); },
        [&waiter] { exec(waiter, q("delete from t where id <> 1")); });
}

// The bound replaces whatever the role, the database or the data source's
// ConnSettings ask for.
TEST(LockWait, PostgresSessionsGetTheBoundWhateverTheyWouldHave) {
    ScratchDatabase db(Engine::Postgres);
    {
        odbc::Connection admin;
        admin.open(serverConnectionString(Engine::Postgres, q("postgres")));
        exec(admin, q("alter database %1 set lock_timeout = 0").arg(db.name()));
    }
    OdbcTestEnv env;
    env.addDsn(DsnList::User, q("PG_LONG"), q("PostgreSQL Unicode"),
               DsnKeys{{q("Servername"), q("127.0.0.1")},
                       {q("Port"), QString::number(serverPort(Engine::Postgres))},
                       {q("Database"), db.name()},
                       {q("ConnSettings"), q("set lock_timeout = '10min'")}});
    for (const QString& cs : {db.connectionString(),
                              q("DSN=PG_LONG;UID=%1;PWD=%2").arg(QString::fromUtf16(kServerUser),
                                                                 QString::fromUtf16(kServerPassword))}) {
        odbc::Connection c;
        c.open(cs);
        EXPECT_EQ(scalar(c, q("show lock_timeout")), q("30s"));
    }
}

// MariaDB: a row lock (InnoDB's wait) and a table's metadata lock (the
// server's own wait), each held by another session's open transaction.
TEST(LockWait, MariaDbWaitsForALockAtMostTheBound) {
    ScratchDatabase db(Engine::MariaDb);
    OdbcTestEnv env;
    {
        odbc::Connection c;
        c.open(db.connectionString());
        EXPECT_EQ(scalar(c, q("select @@SESSION.innodb_lock_wait_timeout")), q("30"));
        EXPECT_EQ(scalar(c, q("select @@SESSION.lock_wait_timeout")), q("30"));
    }
    const ShortBound shorter(kShort);
    TwoSessions sessions(db.connectionString(),
                         "create table t (id integer primary key, v integer) engine = InnoDB");
    EXPECT_EQ(scalar(sessions.waiter, q("select @@SESSION.innodb_lock_wait_timeout")), q("2"));

    expectEachLockEndsTheWaitAtTheBound(
        sessions.holder, sessions.waiter,
        {
            {"row lock", "update t set v = 1 where id = 1", "update t set v = 2 where id = 1"},
            {"metadata lock", "select * from t", "alter table t add w integer"},
        },
        [](const odbc::Error& e) { EXPECT_EQ(e.nativeCode(), 1205) << e.what(); }, [] {});
}

// A port where connections are taken (by the kernel's backlog) and never
// answered, as a server that hangs or a firewall that swallows packets.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot listen on a loopback port");
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(ConnectWait, APostgresServerThatNeverAnswersIsGivenUpOnWithinTheBound) {
    SilentServer silent;
    OdbcTestEnv env;
    env.addDsn(DsnList::User, q("PG_SILENT"), q("PostgreSQL Unicode"),
               DsnKeys{{q("Servername"), q("127.0.0.1")}, {q("Port"), QString::number(silent.port())},
                       {q("Database"), q("nada")}});
    const ShortBound shorter(kShort);
    odbc::Connection conn;
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(conn.open(q("DSN=PG_SILENT;UID=sysdba;PWD=bluefoxes")), odbc::Error);
    const auto waited = std::chrono::milliseconds(clock.elapsed());
    EXPECT_GE(waited, kShort - 100ms);
    EXPECT_LT(waited, 20 * kShort);
    EXPECT_FALSE(conn.isOpen());
}

// The server ends the session (an administrator, a restart): the failure
// says to restart the program, and so does every later statement, at once.
TEST(LostConnection, SaysToRestartTheProgramOnEveryLaterStatement) {
    struct Case {
        const char* name;
        Engine engine;
        const char* ownId;
        const char* kill;
    } cases[] = {
        {"PostgreSQL", Engine::Postgres, "select pg_backend_pid()", "select pg_terminate_backend(%1)"},
        {"MariaDB", Engine::MariaDb, "select connection_id()", "kill connection %1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDatabase db(c.engine);
        OdbcTestEnv env;
        odbc::Connection conn;
        conn.open(db.connectionString());
        exec(conn, q("create table t (id integer)"));
        const QString id = scalar(conn, q(c.ownId));
        {
            odbc::Connection admin;
            admin.open(db.connectionString());
            exec(admin, q(c.kill).arg(id));
        }
        const QString advice = q("Se perdió la conexión con la base de datos. Cierre el programa y vuelva a abrirlo. ");
        QString first;
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(attempt);
            try {
                exec(conn, q("insert into t values (1)"));
                ADD_FAILURE() << "the statement ran on a session the server ended";
            } catch (const odbc::Error& e) {
                EXPECT_EQ(e.kind(), odbc::Error::Kind::ConnectionLost) << e.what();
                EXPECT_TRUE(e.message().startsWith(advice)) << e.what();
                if (attempt == 0) first = e.message();
                EXPECT_EQ(e.message(), first) << "later statements fail the same way";
            }
        }
        EXPECT_THROW(conn.commit(), odbc::Error);
        // Closed and opened again, the connection works.
        conn.close();
        conn.open(db.connectionString());
        exec(conn, q("insert into t values (1)"));
        EXPECT_EQ(scalar(conn, q("select count(*) from t")), q("1"));
    }
}

}  // namespace
}  // namespace vextest
