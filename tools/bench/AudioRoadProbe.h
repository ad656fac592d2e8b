#pragma once

#include "core/PluginProcessor.h"

namespace Tolvern::Korvane
{

/** The road's convolution, for the benchmarks' figures of it. */
struct AudioRoadProbe
{
    static const TrueStereoConvolution& convolution (const AudioRoad& road) noexcept    { return road.trueStereoConvolution; }
};

} // namespace Tolvern::Korvane
