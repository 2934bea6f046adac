// The whole program started on hostile or oversized per-user settings files
// and INI files: for each, the time until the main window shows (or the
// program ends) and the peak memory of the program's process (window,
// registry, INI file, database connection), measured by running the real
// program in a child process on a fresh SQLite data source. Each settings
// file is read, or refused as damaged with its message shown. The goal: any
// file within its bounds adds at most 64 MiB to the peak of a run without it
// (sin_archivo) and half a second to its start.
//
// The shapes named "_8MiB" are the cheapest items per byte up to the old size
// bound of 8 MiB; those named "_al_limite" the same up to the bound of the
// build. Files "sin_clave_propia" lack the program's own key, so the start
// writes the file back.
//
// Run: build, then  ./build/bench/registry/bench_registry_files
// To measure another build of the program beside this one on the same files
// (the build before a change), give the path of its importaguias_hijo in the
// environment variable VEX_PROGRAMA_ANTERIOR.
// Counters: ventana_s (start to window shown), pico_MiB (the child's peak
// resident memory), agrega_MiB and agrega_s (those two above a plain run
// without settings or INI file), archivo_MiB (the settings file), ini_MiB
// (the INI file), ventana (1 when the window showed), rechazado (1 when the
// file was reported as damaged); with the other build, the same counters
// ending in "_antes".
#include "platform/registry/hive.h"
#include "platform/registry/hive_file.h"
#include "tests/app/support/mundo.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const QByteArray kHeader = "VEXALON REGISTRY Version 1\n";
// The program's own key, so that its start-up finds "DBD" without writing.
const QByteArray kOwnKey = "\n[Software\\\\Vexalon\\\\importaguias_hijo]\n\"DBD\"=\"FDC\"\n";

// A binary value whose byte list goes on over `lines` lines of 15 bytes.
QByteArray continuedValue(qsizetype lines) {
    QByteArray out = kHeader + "[Software\\\\Vexalon\\\\datos]\n\"Blob\"=hex:00,\\\n";
    const QByteArray line = "  01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\n";
    out.reserve(out.size() + lines * line.size() + 8);
    for (qsizetype i = 1; i < lines; ++i) out += line;
    out += "  ff\n";
    return out;
}

// One key `depth` names deep, each name two letters.
QByteArray deepKey(qsizetype depth) {
    QByteArray out = kHeader + kOwnKey + "\n[";
    for (qsizetype i = 0; i < depth; ++i) out += i == 0 ? "ab" : "\\ab";
    out += "]\n\"v\"=dword:00000001\n";
    return out;
}

// Program keys of three values each, up to `bytes`.
QByteArray manyKeys(qsizetype bytes) {
    QByteArray out = kHeader + kOwnKey;
    out.reserve(bytes + 256);
    for (int i = 0; out.size() < bytes; ++i) {
        out += QStringLiteral("\n[Software\\\\Vexalon\\\\programa%1] 1700000000\n\"DBD\"=\"FDC\"\n"
                              "\"NO_VALIDO_VOL\"=dword:00000001\n\"Dir\"=str(2):\"%HOME%\\\\html\\\\%1\"\n")
                   .arg(i)
                   .toUtf8();
    }
    return out;
}

// What costs most memory for each byte of file, up to `limit` bytes, after
// the program's own key (or without it).
QByteArray upTo(qsizetype limit, const std::function<void(QByteArray&, int)>& item, bool ownKey = true) {
    QByteArray out = kHeader + (ownKey ? kOwnKey : QByteArray());
    out.reserve(limit);
    for (int i = 0;; ++i) {
        const qsizetype before = out.size();
        item(out, i);
        if (out.size() > limit) {
            out.truncate(before);
            return out;
        }
    }
}

// Just below the size bound.
QByteArray nearTheBound(const std::function<void(QByteArray&, int)>& item) { return upTo(reg::kMaxFileBytes, item); }

// The old size bound, which the figures were measured at.
constexpr qsizetype kOldBound = 8 * 1024 * 1024;

// Keys of one name each, at the root: "[abc]".
void oneNameKeys(QByteArray& out, int i) { out += '[' + QByteArray::number(i, 36) + "]\n"; }

// Subkeys of one key: "[k\abc]".
void subkeysOfOneKey(QByteArray& out, int i) { out += "[k\\" + QByteArray::number(i, 36) + "]\n"; }

// Keys of one name each holding one value: "[abc]" and "@=""".
void oneValueKeys(QByteArray& out, int i) { out += '[' + QByteArray::number(i, 36) + "]\n@=\"\"\n"; }

// Values of one key, after its header.
void valuesOfOneKey(QByteArray& out, int i) {
    if (i == 0) out += "[k]\n";
    out += '"' + QByteArray::number(i, 36) + "\"=\"\"\n";
}

// Keys 512 names deep, one-letter names: one key for every two bytes.
void tinyKeys(QByteArray& out, int i) {
    out += '[';
    out += QByteArray::number(i, 36);
    for (qsizetype d = 1; d < reg::kMaxKeyDepth; ++d) out += "\\a";
    out += "]\n";
}

// Sections of one key, each holding one short value.
void tinySections(QByteArray& out, int i) { out += "[k]\n\"" + QByteArray::number(i, 36) + "\"=\"\"\n"; }

// One comment line after another.
void comments(QByteArray& out, int) { out += ";\n"; }

// The program's INI file: `bytes` of "=" lines in its section, the key it
// reads at the end.
QByteArray iniOfEquals(qsizetype bytes) {
    QByteArray out = "[CONFIGURACION]\n";
    const QByteArray last = "HTMLDIR=C:\\html\\\n";
    out.reserve(bytes);
    while (out.size() + 2 + last.size() <= bytes) out += "=\n";
    return out + last;
}

struct File {
    const char* name;
    std::function<QByteArray()> make;
    std::function<QByteArray()> ini = [] { return QByteArray(); };
};

const File kFiles[] = {
    {"sin_archivo", [] { return QByteArray(); }},
    {"binario_40000_lineas", [] { return continuedValue(40000); }},
    {"binario_200000_lineas", [] { return continuedValue(200000); }},
    {"clave_20000_niveles", [] { return deepKey(20000); }},
    {"clave_40000_niveles", [] { return deepKey(40000); }},
    {"claves_93MB", [] { return manyKeys(93 * 1000 * 1000); }},
    {"claves_al_limite", [] { return manyKeys(reg::kMaxFileBytes - 200); }},
    {"claves_minimas_al_limite", [] { return nearTheBound(tinyKeys); }},
    {"secciones_minimas_al_limite", [] { return nearTheBound(tinySections); }},
    {"comentarios_al_limite", [] { return nearTheBound(comments); }},
    {"binario_al_limite", [] { return continuedValue((reg::kMaxFileBytes - 200) / 49); }},
    {"claves_de_un_nombre_8MiB", [] { return upTo(kOldBound, oneNameKeys); }},
    {"subclaves_de_una_clave_8MiB", [] { return upTo(kOldBound, subkeysOfOneKey); }},
    {"valores_de_una_clave_8MiB", [] { return upTo(kOldBound, valuesOfOneKey); }},
    {"secciones_de_un_valor_8MiB", [] { return upTo(kOldBound, tinySections); }},
    {"claves_de_un_nombre_al_limite", [] { return nearTheBound(oneNameKeys); }},
    {"subclaves_de_una_clave_al_limite", [] { return nearTheBound(subkeysOfOneKey); }},
    {"valores_de_una_clave_al_limite", [] { return nearTheBound(valuesOfOneKey); }},
    {"claves_de_un_valor_al_limite", [] { return nearTheBound(oneValueKeys); }},
    {"claves_de_un_nombre_sin_clave_propia", [] { return upTo(reg::kMaxFileBytes - 1024, oneNameKeys, false); }},
    {"comentarios_sin_clave_propia", [] { return upTo(reg::kMaxFileBytes - 1024, comments, false); }},
    {"ini_4MiB_de_iguales", [] { return kHeader + kOwnKey; }, [] { return iniOfEquals(4 * 1024 * 1024); }},
};

// This build's program, and another build's named in the environment to be
// measured beside it on the same files.
std::string thisProgram() { return VEX_PROGRAMA_HIJO; }
std::string previousProgram() { return qgetenv("VEX_PROGRAMA_ANTERIOR").toStdString(); }

struct Run {
    double seconds = 0;  // until the window showed, or until the program ended
    double peakMiB = 0;
    bool window = false;
    QString output;
};

// The program in a child process; it prints its dialogs and "VENTANA" and
// ends once its window shows.
Run runProgram(std::string exe) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    char* args[] = {exe.data(), nullptr};
    QElapsedTimer clock;
    clock.start();
    // fork, not posix_spawn: a child that shares this process's memory until
    // exec would report this process's peak as its own.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execve(exe.c_str(), args, environ);
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + exe);
    }
    Run run;
    QByteArray text;
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, n);
        if (!run.window && text.contains("VENTANA\n")) {
            run.window = true;
            run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        }
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!run.window) run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.output = QString::fromUtf8(text).trimmed();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) run.output += QStringLiteral("\n(terminó con estado %1)").arg(status);
    return run;
}

// `exe` on `file`: the settings file and INI file written, then the program
// run on them.
Run runOn(const File& file, const std::string& exe) {
    const QString hive = reg::userHivePath();
    // Where the program looks for its INI file: WINDIR, its own name.
    const QString iniPath = QString::fromLocal8Bit(qgetenv("WINDIR")) + u'/' +
                            QFileInfo(QString::fromStdString(exe)).completeBaseName() + QStringLiteral(".ini");
    QFile::remove(hive);
    QFile::remove(iniPath);
    {
        // Let go of the texts before the child starts: it begins with this
        // process's resident memory.
        const QByteArray text = file.make();
        if (!text.isEmpty()) {
            QDir().mkpath(QFileInfo(hive).absolutePath());
            QFile f(hive);
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
                throw std::runtime_error("cannot write the settings file");
        }
        const QByteArray ini = file.ini();
        if (!ini.isEmpty()) {
            QFile f(iniPath);
            if (!f.open(QIODevice::WriteOnly) || f.write(ini) != ini.size())
                throw std::runtime_error("cannot write the INI file");
        }
    }
    Run run = runProgram(exe);
    QFile::remove(iniPath);
    return run;
}

// A plain run of `exe`, without settings or INI file, measured once.
const Run& plainRun(const std::string& exe) {
    static std::map<std::string, Run> runs;
    auto it = runs.find(exe);
    if (it == runs.end()) it = runs.emplace(exe, runOn(File{"", [] { return QByteArray(); }}, exe)).first;
    return it->second;
}

bool refused(const Run& run) { return run.output.contains(QStringLiteral("está dañado")); }

void ProgramStart(benchmark::State& state, const File& file) {
    std::unique_ptr<prueba::Mundo> world;
    try {
        world = std::make_unique<prueba::Mundo>(prueba::Motor::SQLite);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) {
        Run run;
        std::optional<Run> before;
        try {
            const Run& plain = plainRun(thisProgram());
            run = runOn(file, thisProgram());
            state.counters["agrega_MiB"] = run.peakMiB - plain.peakMiB;
            state.counters["agrega_s"] = run.seconds - plain.seconds;
            if (const std::string previous = previousProgram(); !previous.empty()) {
                const Run& plainBefore = plainRun(previous);
                before = runOn(file, previous);
                state.counters["agrega_antes_MiB"] = before->peakMiB - plainBefore.peakMiB;
                state.counters["agrega_antes_s"] = before->seconds - plainBefore.seconds;
                state.counters["pico_antes_MiB"] = before->peakMiB;
                state.counters["ventana_antes_s"] = before->seconds;
                state.counters["rechazado_antes"] = refused(*before) ? 1 : 0;
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        {
            const QByteArray text = file.make();
            state.counters["archivo_MiB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
        }
        state.counters["ini_MiB"] = static_cast<double>(file.ini().size()) / (1024.0 * 1024.0);
        state.SetIterationTime(run.seconds);
        state.counters["ventana_s"] = run.seconds;
        state.counters["pico_MiB"] = run.peakMiB;
        state.counters["ventana"] = run.window ? 1 : 0;
        state.counters["rechazado"] = refused(run) ? 1 : 0;
        if (!run.window) state.SkipWithError(("no window: " + run.output.toStdString()).c_str());
        else if (!run.output.startsWith(QStringLiteral("VENTANA")))
            state.SetLabel(run.output.section(u'\n', 0, 0).left(160).toStdString());
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const File& file : kFiles) {
        benchmark::RegisterBenchmark((std::string("ProgramStart/") + file.name).c_str(), ProgramStart, file)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
