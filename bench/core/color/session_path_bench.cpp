// Budgets: a picker frame rebuild (the wheel rebuilds at most every 16 ms)
// costs at most 50 µs more through the bridge than the engine function alone
// (Native* against Bridge*); one standard scene inverse with the real engine
// takes at most 40 ms once the coarse grid is cached (the first solve of the
// process also samples the grid: SceneInverseFirst).

#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/hue_cpp_picker_path_runtime.h"
#include "core/color/hue_standard_scene_inverse.h"
#include "core/color/special_palette_session.h"
#include "log/app_log.h"

#include "hue_recovered_path.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

using namespace quorvel;

namespace {

const QList<QPointF> kPickers{{-0.6, 0.2}, {0.1, -0.5}, {0.7, 0.3}};

// The default rim palette as a registered session; its token.
const QString& sessionToken()
{
    static const QString token = [] {
        AppLog::setConsoleEnabled(false);
        QList<HuePaletteStop> stops;
        for (const HueSpecialPaletteAnchor& anchor : HueSpecialPaletteAnchor::defaultAnchors())
            stops.append(HuePaletteStop(anchor.point, anchor.color));
        const SpecialPaletteSessionInput input{SpecialPaletteSessionInput::buildCacheTokenFromStops(stops), stops};
        SpecialPaletteSessionRuntime::instance().sessionFor(input);
        return input.token();
    }();
    return token;
}

void nativeFrame(benchmark::State& state, const char* token)
{
    for (auto _ : state) {
        HueRecoveredPickerFrameRequest request;
        std::memset(&request, 0, sizeof request);
        request.path = {3, 5, 0, 7, 1.0, 75.0 / 37.0, 0, 3, {}};
        for (int i = 0; i < 3; ++i)
            request.path.pickers[i] = {kPickers[i].x(), kPickers[i].y()};
        request.special = token ? 1 : 0;
        request.sessionToken = token;
        HueRecoveredPickerFrameResult result;
        std::memset(&result, 0, sizeof result);
        benchmark::DoNotOptimize(hue_recovered_build_picker_frame(&request, &result));
        benchmark::DoNotOptimize(result);
    }
}

void BM_NativeFrameStandard(benchmark::State& state)
{
    nativeFrame(state, nullptr);
}
BENCHMARK(BM_NativeFrameStandard);

void BM_BridgeFrameStandard(benchmark::State& state)
{
    HueCppPickerFrameRuntime& runtime = HueCppPickerFrameRuntime::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(runtime.build(kPickers, std::nullopt, false));
}
BENCHMARK(BM_BridgeFrameStandard);

void BM_NativeFrameSession(benchmark::State& state)
{
    const std::string token = sessionToken().toStdString();
    nativeFrame(state, token.c_str());
}
BENCHMARK(BM_NativeFrameSession);

void BM_BridgeFrameSession(benchmark::State& state)
{
    HueCppPickerFrameRuntime& runtime = HueCppPickerFrameRuntime::instance();
    const QString token = sessionToken();
    for (auto _ : state)
        benchmark::DoNotOptimize(runtime.build(kPickers, token, true));
}
BENCHMARK(BM_BridgeFrameSession);

// Targets spread over the wheel, each the wheel's own colour and xy at a point.
struct InverseTarget {
    QPointF xy;
    QColor color;
};
const std::vector<InverseTarget>& inverseTargets()
{
    static const std::vector<InverseTarget> targets = [] {
        HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
        std::vector<InverseTarget> out;
        for (QPointF at : {QPointF(0.4, -0.3), QPointF(-0.7, 0.2), QPointF(0.05, 0.1), QPointF(0.1, 0.9)})
            out.push_back({mapper.displayPointToXy(at), mapper.displayPointToDisplayColor(at, false)});
        return out;
    }();
    return targets;
}

void BM_SceneInverse(benchmark::State& state)
{
    const auto environment = HueStandardSceneInverseEnvironment::forPickerMapper(HueCppPickerMapper::instance());
    HueJointInverseGridCache cache;
    const HueStandardSceneInverseService service(cache);
    const auto& targets = inverseTargets();
    service.resolve(environment, targets[0].xy, targets[0].color); // fills the grid
    std::size_t i = 0;
    for (auto _ : state) {
        const InverseTarget& t = targets[i++ % targets.size()];
        benchmark::DoNotOptimize(service.resolve(environment, t.xy, t.color));
    }
}
BENCHMARK(BM_SceneInverse)->Unit(benchmark::kMillisecond);

void BM_SceneInverseFirst(benchmark::State& state)
{
    const auto environment = HueStandardSceneInverseEnvironment::forPickerMapper(HueCppPickerMapper::instance());
    const InverseTarget& t = inverseTargets()[0];
    for (auto _ : state) {
        HueJointInverseGridCache cache;
        const HueStandardSceneInverseService service(cache);
        benchmark::DoNotOptimize(service.resolve(environment, t.xy, t.color));
    }
}
BENCHMARK(BM_SceneInverseFirst)->Unit(benchmark::kMillisecond);

} // namespace
