// fleckdesk's work on very large photographs, timed in-process (Google Benchmark): decoding one
// into a pane, drawing it fitted to the pane, and finding the repaired spots of a repair.
//
//   QT_QPA_PLATFORM=offscreen build/bench/fleckdesk_view_benchmarks

#include "windows/picture_pane.h"
#include "windows/repaired_spots.h"

#include <QApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

// A photograph-like picture of `megapixels` at 3:2 with a brightness ramp, so that the JPEG
// coder has work to do; made once per size.
QString largePhotograph(int megapixels)
{
    static QTemporaryDir folder;
    static std::map<int, QString> made;
    if (auto found = made.find(megapixels); found != made.end())
        return found->second;
    const int height = int(std::sqrt(megapixels * 1e6 / 1.5));
    QImage image(height * 3 / 2, height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x * 255 / image.width(), y * 255 / image.height(), (x ^ y) & 0x3f);
    }
    const QString path = folder.filePath(QString("photo%1.jpg").arg(megapixels));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return made[megapixels] = path;
}

void decodeIntoPane(benchmark::State &state)
{
    const QString path = largePhotograph(int(state.range(0)));
    for (auto _ : state) {
        PictureBox box(nullptr);
        int errorNumber = 0;
        QString errorDescription;
        if (!box.loadPicture(path, errorNumber, errorDescription))
            state.SkipWithError(qPrintable(errorDescription));
        benchmark::DoNotOptimize(box.picture().constBits());
    }
}
BENCHMARK(decodeIntoPane)->Arg(24)->Arg(45)->Arg(61)->Unit(benchmark::kMillisecond);

// The first drawing at a fitted zoom smooths the whole picture once; later ones reuse it.
void drawFittedFirstAndAgain(benchmark::State &state)
{
    PictureBox box(nullptr);
    int errorNumber = 0;
    QString errorDescription;
    if (!box.loadPicture(largePhotograph(61), errorNumber, errorDescription)) {
        state.SkipWithError(qPrintable(errorDescription));
        return;
    }
    const bool again = state.range(0) != 0;
    double zoom = 0.1;
    for (auto _ : state) {
        if (!again)
            zoom = zoom == 0.1 ? 0.11 : 0.1;  // a new zoom each time: no smoothed copy to reuse
        box.setZoom(zoom);
        const QPixmap drawn = box.grab();
        if (drawn.size() != box.size() || drawn.isNull())
            state.SkipWithError("nothing drawn");
        benchmark::DoNotOptimize(drawn);
    }
}
BENCHMARK(drawFittedFirstAndAgain)->ArgName("again")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void findSpotsOfARepair(benchmark::State &state)
{
    QImage input(9504, 6336, QImage::Format_RGB32);  // 61 megapixels
    input.fill(qRgb(60, 60, 60));
    QImage output = input;
    for (int spot = 0; spot < 2000; ++spot)
        output.setPixel((spot * 7919) % output.width(), (spot * 104729) % output.height(), qRgb(255, 255, 255));
    for (auto _ : state)
        benchmark::DoNotOptimize(findRepairedSpots(input, output));
}
BENCHMARK(findSpotsOfARepair)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
