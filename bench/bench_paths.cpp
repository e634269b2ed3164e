// The three hot paths of a download, one at a time, with Google Benchmark:
// the receive path (bytes to lines), the sentence path (a data line to the
// collected sentences) and the writing of a day file. "x_line_rate" is the
// throughput over the logger's 11,520 B/s.
#include "benchsupport.h"
#include "lineframer.h"
#include "nmea.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const nmeagen::Log &theLog()
{
    static const nmeagen::Log log = bench::bigLog();
    return log;
}

void reportBytes(benchmark::State &state, double bytesPerIteration)
{
    state.SetBytesProcessed(int64_t(bytesPerIteration * double(state.iterations())));
    state.counters["x_line_rate"] = benchmark::Counter(bytesPerIteration / bench::lineRate,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

// The whole log arriving in reads of at most 512 bytes, the serial port's
// read buffer, cut into lines.
void receivePath(benchmark::State &state)
{
    const std::string wire = bench::wireText(theLog());
    size_t lines = 0, characters = 0;
    LineFramer framer([&](const QString &line, int) {
        ++lines;
        characters += size_t(line.size());
    });
    for (auto _ : state) {
        for (size_t at = 0; at < wire.size(); at += 512)
            framer.feed(wire.data() + at, std::min<size_t>(512, wire.size() - at));
        benchmark::DoNotOptimize(lines);
    }
    if (lines != theLog().lines.size() * size_t(state.iterations()))
        state.SkipWithError("the framer raised a different number of lines");
    reportBytes(state, double(wire.size()));
}
BENCHMARK(receivePath)->Unit(benchmark::kMillisecond);

// Every data line split into sentences, each validated and the valid ones
// collected, as the window does for each line.
void sentencePath(benchmark::State &state)
{
    QVector<QString> lines;
    for (const std::string &line : theLog().lines)
        lines.append(QString::fromLatin1(line.data(), int(line.size())));
    QStringList collected;
    for (auto _ : state) {
        collected.clear();
        for (const QString &line : lines) {
            const QStringList found = nmea::splitSentences(line);
            for (const QString &sentence : found)
                if (nmea::isValidSentence(sentence))
                    collected.append(sentence);
        }
        benchmark::DoNotOptimize(collected.size());
    }
    if (size_t(collected.size()) != theLog().accepted.size())
        state.SkipWithError("a different number of sentences was kept");
    reportBytes(state, double(bench::dataBytes(theLog())));
}
BENCHMARK(sentencePath)->Unit(benchmark::kMillisecond);

// One day's kept sentences written to a day file, which is replaced each
// time, as at a day change.
void dayFileWriting(benchmark::State &state)
{
    const nmeagen::DayFile &day = theLog().files.front();
    QStringList sentences;
    size_t start = 0;
    while (start < day.content.size()) {
        const size_t end = day.content.find("\r\n", start) + 2;
        sentences.append(QString::fromLatin1(day.content.data() + start, int(end - start)));
        start = end;
    }
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/") + QString::fromStdString(day.name);
    for (auto _ : state) {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || !nmea::writeSentences(file, sentences, 0, sentences.size())) {
            state.SkipWithError("the day file could not be written");
            break;
        }
        file.close();
    }
    QFile written(name);
    if (!written.open(QIODevice::ReadOnly) || written.readAll() != QByteArray::fromStdString(day.content))
        state.SkipWithError("the day file differs from the day's sentences");
    reportBytes(state, double(day.content.size()));
}
BENCHMARK(dayFileWriting)->Unit(benchmark::kMillisecond)->UseRealTime(); // the disk counts

} // namespace

BENCHMARK_MAIN();
