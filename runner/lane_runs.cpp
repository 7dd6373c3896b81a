#include "runner/lane_runs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "model/fp_fault.h"
#include "model/ring_batch.h"

namespace orlimar {

void RunInLanes(const LaneRows& rows, const std::atomic<bool>& stop) {
    struct Lane {
        std::uint64_t row = 0;
        RingModel model;  // the run's parameters: for its setup, its replays and its finish
        std::optional<RunToEnd> run;
    };
    constexpr int Lanes = RingBatch::LaneCount;
    const auto batch = std::make_unique<RingBatch>();
    const auto lanes = std::make_unique<std::array<Lane, Lanes>>();
    // Hands a lane's run on and empties the lane; false when the worker is to stop.
    const auto finish = [&](Lane& lane) {
        RunEnd& end = lane.run->End();
        lane.model.SetPopulations(end.state);
        const bool goOn = rows.ended(lane.row, std::move(end), lane.model);
        lane.run.reset();
        return goOn;
    };
    int busy = 0;
    // After a claim that found no row, a worker with runs in hand asks again only after
    // kClaimPause steps or once one of its runs has ended: the claims are shared by every
    // worker, and asking on every step at the end of a delivery, where no row is left, kept
    // their lock's cache line moving from core to core.
    constexpr int kClaimPause = 256;
    int claimPause = 0;
    // The lanes with a run, and those the batch watches: a watched run's steps are counted when
    // its watch ends, so that a step touches only the lanes whose watch ends or that are not
    // watched.
    unsigned loaded = 0;
    unsigned watched = 0;
    std::int64_t steps = 0;  // the batch's steps
    std::array<std::int64_t, Lanes> watchedFrom{};
    for (;;) {
        for (int i = 0; i < Lanes && (busy == 0 || claimPause == 0); ++i) {
            Lane& lane = (*lanes)[static_cast<std::size_t>(i)];
            while (!lane.run) {
                // Only a worker with nothing in hand waits for the consumer.
                const std::optional<std::uint64_t> row = rows.claim(busy == 0);
                if (!row) {
                    claimPause = kClaimPause;
                    break;
                }
                lane.row = *row;
                lane.run.emplace(rows.job(*row), lane.model);
                if (!lane.run->Ended()) {
                    batch->Load(i, lane.model.Params(), lane.run->End().state,
                                lane.run->WatchEnd());
                    ++busy;
                    loaded |= 1u << i;
                    if (batch->Watching(i)) {
                        watched |= 1u << i;
                        watchedFrom[static_cast<std::size_t>(i)] = steps;
                    }
                } else if (!finish(lane)) {
                    return;
                }
            }
            if (!lane.run) {
                break;  // no row for now
            }
        }
        if (busy == 0) {
            return;  // every row claimed, or the delivery ends
        }
        if (stop.load(std::memory_order_relaxed)) {
            for (Lane& lane : *lanes) {
                if (lane.run) {
                    rows.ended(lane.row, std::nullopt, lane.model);
                }
            }
            return;
        }
        claimPause = std::max(0, claimPause - 1);
        const unsigned faulted = batch->Step();
        const unsigned released = batch->Released();
        ++steps;
        const unsigned watchEnded = watched & (faulted | released);
        watched &= ~watchEnded;
#ifndef NDEBUG
        for (int i = 0; i < Lanes; ++i) {
            if (((watched >> i & 1u) != 0) != batch->Watching(i)) {
                throw std::logic_error("the lanes' watch and the batch's disagree");
            }
        }
#endif
        for (unsigned left = loaded & ~watched; left != 0; left &= left - 1) {
            const int i = std::countr_zero(left);
            Lane& lane = (*lanes)[static_cast<std::size_t>(i)];
            // A watched run's states stay in the batch's layout until its watch ends: the steps
            // before this one went unseen.
            if ((watchEnded >> i & 1u) != 0) {
                lane.run->SteppedUnseen(steps - 1 - watchedFrom[static_cast<std::size_t>(i)]);
            }
            if ((faulted >> i & 1u) != 0) {
                lane.run->Faulted(FloatingPointFault::MessageFor(*batch->Fault(i)),
                                  batch->Populations(i));
            } else {
                if ((released >> i & 1u) != 0) {
                    lane.run->TakeWatch(batch->TakeWatch(i));
                }
                if (!lane.run->Stepped(batch->Populations(i))) {
                    continue;
                }
            }
            batch->Unload(i);
            --busy;
            loaded &= ~(1u << i);
            claimPause = 0;
            if (!finish(lane)) {
                return;
            }
        }
    }
}

}  // namespace orlimar
