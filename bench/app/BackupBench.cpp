// Backing up a large project: a folder of documents (by default 5,000 files of 2 GB in all, in 50
// folders; QUIRE_BACKUP_BENCH_MB and QUIRE_BACKUP_BENCH_FILES change that), zipped by the program's
// backup and, for comparison, by `zip -r -3` of the same folder. The target is 1.3 times zip's time
// at most; the ratio is reported as the counter "vs_zip" of the backup's run.
//
// The documents are filled like real .docx files: mostly already-compressed bytes, with some text.

#include "../BenchSize.h"
#include "app/ZipBackupMgr.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

int EnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

struct TBigProject
{
    QTemporaryDir Tmp;
    QString Root = Tmp.path() + QStringLiteral("/Saga");
    QString Out = Tmp.path() + QStringLiteral("/out");
    qint64 Bytes = 0;

    TBigProject()
    {
        const int files = EnvInt("QUIRE_BACKUP_BENCH_FILES", BenchSize::Of(5000, 10));
        const qint64 total = qint64(EnvInt("QUIRE_BACKUP_BENCH_MB", BenchSize::Of(2048, 1))) * 1024 * 1024;
        const int each = int(total / files);
        QDir().mkpath(Out);
        QRandomGenerator gen(7);
        QByteArray data(each, 0);
        for (int i = 0; i < files; ++i) {
            const QString folder = Root + QStringLiteral("/Part %1").arg(i % 50);
            QDir().mkpath(folder);
            gen.fillRange(reinterpret_cast<quint32*>(data.data()), each / 4);
            // A tenth of text, as the XML parts stored uncompressed would be.
            for (int j = 0; j < each / 10; ++j)
                data[j] = "the quick brown fox jumps over the lazy dog "[j % 44];
            QFile f(folder + QStringLiteral("/Chapter %1.docx").arg(i));
            f.open(QIODevice::WriteOnly);
            f.write(data);
            Bytes += each;
        }
    }
};

TBigProject& Project()
{
    static TBigProject p;
    return p;
}

double gZipSeconds = 0;

void BM_ZipCommandLevel3(benchmark::State& state)
{
    TBigProject& p = Project();
    int n = 0;
    for (auto _ : state) {
        const QString target = p.Out + QStringLiteral("/zip%1.zip").arg(n++);
        QElapsedTimer t;
        t.start();
        QProcess zip;
        zip.setWorkingDirectory(p.Root);
        zip.start(QStringLiteral("zip"),
                  {QStringLiteral("-r"), QStringLiteral("-3"), QStringLiteral("-q"), target, QStringLiteral(".")});
        zip.waitForFinished(-1);
        gZipSeconds = t.elapsed() / 1000.0;
        if (zip.exitCode() != 0)
            state.SkipWithError("zip failed (is it installed?)");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.Bytes);
}

void BM_ProjectBackup(benchmark::State& state)
{
    TBigProject& p = Project();
    int n = 0;
    double seconds = 0;
    for (auto _ : state) {
        TBackupParams params;
        params.ProjectFolder = p.Root;
        params.BackupTarget = p.Out;
        params.DestZipFileName = QStringLiteral("backup%1.zip").arg(n++);
        QElapsedTimer t;
        t.start();
        TZipBackupMgr mgr(params.BackupTarget);
        if (!mgr.ExecuteBackup(params))
            state.SkipWithError(qPrintable(params.ErrorMsg));
        seconds = t.elapsed() / 1000.0;
        state.PauseTiming();
        QFile::remove(params.ArchivePath);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.Bytes);
    if (gZipSeconds > 0)
        state.counters["vs_zip"] = seconds / gZipSeconds;
}

} // namespace

// Wall time: zip runs in a child process and the backup on workers, so the calling thread's CPU
// time would leave most of either out (and make the bytes per second a rate per CPU second).
BENCHMARK(BM_ZipCommandLevel3)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ProjectBackup)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
