// Two op-amp stages stepped side by side, one per lane of an SSE2 register: lane 0 belongs to
// the stage given first, lane 1 to the second. The step is OpAmpStep, as for the stage, and its
// saturation performs in each lane exactly the operations of SaturationTable::Lookup, in the
// same order, on its own stage's table, so each lane gives the same bits as the stage's step.
//
// Compiled for AVX-512 (the AVX-512 build of OversamplerWide.cpp), the step takes the fraction of
// the table position with one instruction; the result has the same bits.
//
// The pair copies the states and coefficients in when it is made and writes the states, the node
// values of the last step and the tables' record of the last interpolated lookup back in Store.
// The stages must not be stepped or redesigned in between.
#pragma once

#include <immintrin.h>

#include "Lanes.h"
#include "OpAmpStage.h"

namespace {
struct OpAmpQuad;  // two pairs in the lanes of one AVX register (dsp/StereoRun.h)
}  // namespace

struct OpAmpPair {
  OpAmpPair(OpAmpStage& lane0, OpAmpStage& lane1) noexcept
      : stage0(lane0),
        stage1(lane1),
        vIn(Lanes(lane0.vIn, lane1.vIn)),
        vPredict(Lanes(lane0.vPredict, lane1.vPredict)),
        vOut(Lanes(lane0.vOut, lane1.vOut)),
        vNeg(Lanes(lane0.vNeg, lane1.vNeg)),
        vLeg(Lanes(lane0.vLeg, lane1.vLeg)),
        sFeedback(Lanes(lane0.sFeedback, lane1.sFeedback)),
        sLeg(Lanes(lane0.sLeg, lane1.sLeg)),
        sPole(Lanes(lane0.sPole, lane1.sPole)),
        lastPos(Lanes(lane0.table.lastPos, lane1.table.lastPos)),
        interpolated(_mm_setzero_pd()),
        rFeedback(Lanes(lane0.rFeedback, lane1.rFeedback)),
        rLeg(Lanes(lane0.rLeg, lane1.rLeg)),
        gFeedback2(Lanes(lane0.gFeedback2, lane1.gFeedback2)),
        gLeg2(Lanes(lane0.gLeg2, lane1.gLeg2)),
        gPole2(Lanes(lane0.gPole2, lane1.gPole2)),
        predPoleN(Lanes(lane0.predPoleN, lane1.predPoleN)),
        predPoleD(Lanes(lane0.predPoleD, lane1.predPoleD)),
        predLegN(Lanes(lane0.predLegN, lane1.predLegN)),
        predLegD(Lanes(lane0.predLegD, lane1.predLegD)),
        predFbN(Lanes(lane0.predFbN, lane1.predFbN)),
        predFbD(Lanes(lane0.predFbD, lane1.predFbD)),
        predInN(Lanes(lane0.predInN, lane1.predInN)),
        predInD(Lanes(lane0.predInD, lane1.predInD)),
        outFbN(Lanes(lane0.outFbN, lane1.outFbN)),
        outFbD(Lanes(lane0.outFbD, lane1.outFbD)),
        outLegN(Lanes(lane0.outLegN, lane1.outLegN)),
        outLegD(Lanes(lane0.outLegD, lane1.outLegD)),
        outLimN(Lanes(lane0.outLimN, lane1.outLimN)),
        outLimD(Lanes(lane0.outLimD, lane1.outLimD)),
        negFbN(Lanes(lane0.negFbN, lane1.negFbN)),
        negFbD(Lanes(lane0.negFbD, lane1.negFbD)),
        negOutN(Lanes(lane0.negOutN, lane1.negOutN)),
        negOutD(Lanes(lane0.negOutD, lane1.negOutD)),
        negLegD(Lanes(lane0.negLegD, lane1.negLegD)),
        legNegN(Lanes(lane0.legNegN, lane1.legNegN)),
        legD(Lanes(lane0.legD, lane1.legD)),
        clampHigh(Lanes(lane0.table.clampHigh, lane1.table.clampHigh)),
        clampLow(Lanes(lane0.table.clampLow, lane1.table.clampLow)),
        highValue(Lanes(lane0.table.values[lane0.table.clampHighIndex],
                        lane1.table.values[lane1.table.clampHighIndex])),
        lowValue(Lanes(lane0.table.values[lane0.table.clampLowIndex],
                       lane1.table.values[lane1.table.clampLowIndex])),
        origin(Lanes(lane0.table.origin, lane1.table.origin)),
        scale(Lanes(lane0.table.scale, lane1.table.scale)),
        lastCubic(_mm_set_epi32(0, 0, lane1.table.count - 3, lane0.table.count - 3)) {}

  // One step of both stages: x holds the input of each.
  [[gnu::always_inline]] __m128d Step(__m128d x) noexcept { return OpAmpStep(*this, x); }

  // One step of lane L alone: the other lane's stage keeps its state and node values.
  template <int L>
  __m128d StepLane(__m128d x) noexcept {
    const OpAmpPair before = *this;
    const __m128d result = Step(x);
    const __m128d other = OtherLane<L>();
    vIn = SelectLanes(other, before.vIn, vIn);
    vPredict = SelectLanes(other, before.vPredict, vPredict);
    vOut = SelectLanes(other, before.vOut, vOut);
    vNeg = SelectLanes(other, before.vNeg, vNeg);
    vLeg = SelectLanes(other, before.vLeg, vLeg);
    sFeedback = SelectLanes(other, before.sFeedback, sFeedback);
    sLeg = SelectLanes(other, before.sLeg, sLeg);
    sPole = SelectLanes(other, before.sPole, sPole);
    lastPos = SelectLanes(other, before.lastPos, lastPos);
    interpolated = SelectLanes(other, before.interpolated, interpolated);
    return result;
  }

  // Writes the states, the last node values and the tables' last lookup back.
  void Store() noexcept {
    StoreLanes(vIn, stage0.vIn, stage1.vIn);
    StoreLanes(vPredict, stage0.vPredict, stage1.vPredict);
    StoreLanes(vOut, stage0.vOut, stage1.vOut);
    StoreLanes(vNeg, stage0.vNeg, stage1.vNeg);
    StoreLanes(vLeg, stage0.vLeg, stage1.vLeg);
    StoreLanes(sFeedback, stage0.sFeedback, stage1.sFeedback);
    StoreLanes(sLeg, stage0.sLeg, stage1.sLeg);
    StoreLanes(sPole, stage0.sPole, stage1.sPole);
    double pos[2];
    _mm_storeu_pd(pos, lastPos);
    if (_mm_movemask_pd(interpolated) & 1) RecordLookup(stage0.table, pos[0]);
    if (_mm_movemask_pd(interpolated) & 2) RecordLookup(stage1.table, pos[1]);
  }

 private:
  template <class Stage, class T>
  friend T OpAmpStep(Stage& s, T x) noexcept;
  friend struct ::OpAmpQuad;

  // The saturation of both pole nodes, for OpAmpStep. The clamp tests of Lookup pick, per lane,
  // the held end value or the cubic, so a clamped lane costs no branch. The position is computed
  // from the input as it is; a clamped lane (or a NaN, held at the lower end as in Lookup) reads
  // the cubic of the last index that has one instead of its own and discards it, so every table
  // index is in range. The cubic's coefficients come from the tables' precomputed cubics, which
  // hold exactly what Lookup forms from the four points.
  [[gnu::always_inline]] __m128d Saturate(__m128d prediction) noexcept {
    const __m128d v = prediction + _mm_set1_pd(kEpsilon);
    const __m128d above = _mm_cmpge_pd(v, clampHigh);
    const __m128d inside = _mm_andnot_pd(above, _mm_cmpgt_pd(v, clampLow));
    const __m128d pos = (origin - v) * scale;
    const __m128i truncated = _mm_cvttpd_epi32(pos);
#if defined(__AVX512DQ__) && defined(__AVX512VL__)
    // pos − trunc(pos) in one instruction; exact, so for a lane inside the clamps (pos > 0) the
    // same bits as the subtraction below.
    const __m128d t = _mm_reduce_pd(pos, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
#else
    const __m128d t = pos - _mm_cvtepi32_pd(truncated);
#endif
#if defined(__SSE4_1__)
    // Unsigned, so that a negative or out-of-range conversion lands on the last cubic too.
    const __m128i index = _mm_min_epu32(truncated, lastCubic);
#else
    // The two lanes' inside masks as the two low 32-bit lanes.
    const __m128i insideIndex = _mm_shuffle_epi32(_mm_castpd_si128(inside), 0x08);
    const __m128i index = _mm_or_si128(_mm_and_si128(insideIndex, truncated),
                                       _mm_andnot_si128(insideIndex, lastCubic));
#endif
    lastPos = SelectLanes(inside, pos, lastPos);
    interpolated = _mm_or_pd(interpolated, inside);
    const auto i0 = static_cast<unsigned>(_mm_cvtsi128_si32(index));
    const auto i1 = static_cast<unsigned>(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1)));
    const SaturationTable& t0 = stage0.table;
    const SaturationTable& t1 = stage1.table;
    const __m128d cubic =
        SaturationTable::Evaluate(_mm_loadh_pd(_mm_load_sd(t0.cubic3 + i0), t1.cubic3 + i1),
                                  _mm_loadh_pd(_mm_load_sd(t0.cubic2 + i0), t1.cubic2 + i1),
                                  _mm_loadh_pd(_mm_load_sd(t0.cubic1 + i0), t1.cubic1 + i1),
                                  _mm_loadh_pd(_mm_load_sd(t0.cubic0 + i0), t1.cubic0 + i1), t);
    return SelectLanes(inside, cubic, SelectLanes(above, highValue, lowValue));
  }

  // The record of the last interpolated lookup, from its position as Lookup derives it.
  static void RecordLookup(SaturationTable& table, double pos) noexcept {
    const int i = static_cast<int>(pos);
    table.lastPos = pos;
    table.lastIndex = i;
    table.lastFrac = pos - i;
  }

  OpAmpStage& stage0;
  OpAmpStage& stage1;

  // What the stages carry from step to step; vPredict is the saturated pole node, as in the
  // stage.
  __m128d vIn, vPredict, vOut, vNeg, vLeg;
  __m128d sFeedback, sLeg, sPole;
  __m128d lastPos, interpolated;

  // Coefficients; gFeedback2 is gFeedback·2 and so on, the factors the step multiplies by.
  __m128d rFeedback, rLeg, gFeedback2, gLeg2, gPole2;
  __m128d predPoleN, predPoleD, predLegN, predLegD, predFbN, predFbD, predInN, predInD;
  __m128d outFbN, outFbD, outLegN, outLegD, outLimN, outLimD;
  __m128d negFbN, negFbD, negOutN, negOutD;
  __m128d negLegD, legNegN, legD;
  // The tables' grid and clamps.
  __m128d clampHigh, clampLow, highValue, lowValue, origin, scale;
  __m128i lastCubic;  // the last index with a cubic, count − 3, in the two low 32-bit lanes
};
