// The window's shape cut from the phone picture at start-up (target: 2 ms or less), from runs of
// each row, against one region subtraction per background pixel.
//   build/bench/skin_bench
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QRegion>

#include "app/skin.h"

namespace {

const QImage& picture() {
    static const QImage normal =
        QImage(ZUNDIAL_PICTURES "/skin_normal.png").convertToFormat(QImage::Format_RGB32);
    return normal;
}

void CutShapeFromRowRuns(benchmark::State& state) {
    QRgb key = picture().pixel(1, 1);
    for (auto _ : state) {
        QRegion shape = zundial::app::cutShape(picture(), key);
        benchmark::DoNotOptimize(shape);
    }
}
BENCHMARK(CutShapeFromRowRuns)->Unit(benchmark::kMillisecond);

void CutShapeOneSubtractionPerPixel(benchmark::State& state) {
    QRgb key = picture().pixel(1, 1);
    for (auto _ : state) {
        QRegion shape(0, 0, picture().width(), picture().height());
        for (int x = 0; x < picture().width(); ++x) {
            for (int y = 0; y < picture().height(); ++y) {
                if (picture().pixel(x, y) == key) {
                    shape -= QRegion(x - 2, y - 2, 5, 5);
                }
            }
        }
        benchmark::DoNotOptimize(shape);
    }
}
BENCHMARK(CutShapeOneSubtractionPerPixel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
